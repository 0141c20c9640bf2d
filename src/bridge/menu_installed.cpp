/*
 * Keeps the page's application menu and each window's page menu in one record per app, shows them
 * to the platform as menu bars, and routes the user's choices back to the chosen nodes. Each
 * install shows the menu first and records it only if the platform accepted it, then returns the
 * menu it displaced. Refreshing shows every recorded menu again from its current nodes and forgets
 * windows the platform no longer has. Each callback holds the app weakly and the menu's root
 * strongly, and finds the chosen node by native id.
 */
#include "bridge/menu_installed.h"

#include <map>

namespace lomis {

namespace {

// Window menus are keyed by window label. The two submenus are set by set_special_submenu.
struct InstalledMenus {
  std::optional<InstalledMenu> app_menu;
  std::map<std::string, InstalledMenu> window_menus;
  std::shared_ptr<MenuNode> windows_submenu;
  std::shared_ptr<MenuNode> help_submenu;
};

// Main thread only, like the menus themselves.
struct InstalledMenusSlot {
  std::shared_ptr<InstalledMenus> menus;
};

// Offers a fresh empty record to the app state, then returns the record the state holds, so every
// function here shares one record per app.
InstalledMenus& installed(const AppHandle& app) {
  app.state().manage(InstalledMenusSlot{std::make_shared<InstalledMenus>()});
  return *app.state().get<InstalledMenusSlot>()->menus;
}

// A menu bar holds submenus; other items of a page's menu have no place in it.
std::vector<platform::MenuEntry> menu_bar_of(const MenuNode& root) {
  std::vector<platform::MenuEntry> bar;
  for (platform::MenuEntry& entry : menu_entries(root)) {
    // Only submenu entries become top-level menus. For a root of [submenu File, item Quit, submenu
    // Edit], the bar is [File, Edit].
    if (entry.kind == platform::MenuEntryKind::submenu) bar.push_back(std::move(entry));
  }
  return bar;
}

// The product name falls back to the package name, and a missing version becomes an empty string.
platform::AboutDetails about_details(const AppHandle& app) {
  const AppSettings& settings = app.settings();
  return platform::AboutDetails{
      .name = settings.product_name().value_or(settings.package().name),
      .version = settings.version().value_or(""),
  };
}

// The callback captures the same root whose entries are shown, so a reported native id resolves
// against that tree.
Status show_app_menu(const AppHandle& app, const InstalledMenu& menu) {
  return app.platform().install_app_menu(menu_bar_of(*menu.root), about_details(app),
                                         menu_chosen_callback(app, menu.root));
}

Status show_window_menu(const AppHandle& app, const std::string& window_label, const InstalledMenu& menu) {
  return app.platform().set_window_menu(window_label, menu_bar_of(*menu.root), menu_chosen_callback(app, menu.root));
}

}  // namespace

Result<std::optional<InstalledMenu>> install_page_app_menu(const AppHandle& app, InstalledMenu menu) {
  // If the platform refuses the menu, nothing is recorded and the earlier menu stays installed.
  if (auto shown = show_app_menu(app, menu); !shown) return std::unexpected(shown.error());
  InstalledMenus& menus = installed(app);
  // The caller gets back the displaced menu, or an empty optional on the first install.
  std::optional<InstalledMenu> previous = std::exchange(menus.app_menu, std::move(menu));
  return previous;
}

Result<std::optional<InstalledMenu>> install_page_window_menu(const AppHandle& app, const std::string& window_label,
                                                              InstalledMenu menu) {
  if (auto shown = show_window_menu(app, window_label, menu); !shown) return std::unexpected(shown.error());
  InstalledMenus& menus = installed(app);
  std::optional<InstalledMenu> previous;
  // A window that had no page menu yields an empty previous.
  if (auto found = menus.window_menus.find(window_label); found != menus.window_menus.end()) {
    previous = std::move(found->second);
  }
  menus.window_menus[window_label] = std::move(menu);
  return previous;
}

Status refresh_page_menus(const AppHandle& app) {
  InstalledMenus& menus = installed(app);
  if (menus.app_menu) {
    if (auto shown = show_app_menu(app, *menus.app_menu); !shown) return shown;
  }
  // Erasing through the returned iterator keeps the loop valid. The first failure stops the loop,
  // so later windows are not shown again.
  for (auto it = menus.window_menus.begin(); it != menus.window_menus.end();) {
    // A window that has closed took its menu with it.
    if (!app.platform().has_window(it->first)) {
      it = menus.window_menus.erase(it);
      continue;
    }
    if (auto shown = show_window_menu(app, it->first, it->second); !shown) return shown;
    ++it;
  }
  return {};
}

void set_special_submenu(const AppHandle& app, bool help, std::shared_ptr<MenuNode> submenu) {
  InstalledMenus& menus = installed(app);
  (help ? menus.help_submenu : menus.windows_submenu) = std::move(submenu);
}

platform::MenuItemChosen menu_chosen_callback(const AppHandle& app, std::shared_ptr<MenuNode> root) {
  // The platform keeps this while the menu shows; it must not keep the application.
  return [weak_app = WeakAppHandle(app), root = std::move(root)](const std::string& native_id) {
    // Once the app has gone, a late choice does nothing.
    auto app = weak_app.lock();
    if (!app) return;
    // A native id not under this root is ignored.
    if (auto node = find_by_native_id(root, native_id)) menu_node_chosen(*app, *node);
  };
}

void menu_node_chosen(const AppHandle& app, MenuNode& node) {
  // The check is flipped and the menus are shown again before the handler runs, so the shown tick
  // already matches the node's new state.
  if (node.kind == MenuKind::check) {
    node.checked = !node.checked;
    (void)refresh_page_menus(app);
  }
  // The handler hears the page's id, not the native id.
  if (node.handler) node.handler->send(OrderedJson(node.id));
}

}  // namespace lomis
