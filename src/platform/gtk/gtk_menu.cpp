/*
 * Turns platform-neutral MenuEntry trees into a GMenu model whose items point at GSimpleActions.
 * With install, the actions live in the GtkApplication's own action map. With build_menu_bar and
 * build_context_menu, they live in a private group that the showing widget inserts under
 * kOwnActionPrefix. add_bar and add_entries walk the entries and split them into sections at
 * separators. add_custom and add_standard create each item and pass its action to add_action,
 * which keeps a Binding that routes "activate" back to handlers_. custom_items_ lets set_text,
 * set_enabled and item find items by id, and the destructor removes every name in action_names_.
 */
#include "platform/gtk/gtk_menu.h"

#include <algorithm>

#include "platform/gtk/gtk_menu_accelerator.h"

namespace lomis::platform::gtk {
namespace {

// How this desktop realises a standard item. An empty action name: the desktop has no such
// thing, and the item is left out.
struct StandardItemRealisation {
  StandardMenuAction action;
  const char* action_name;
  const char* accel;
};

// Each accel is in GTK accelerator syntax; null means the item shows no shortcut.
constexpr StandardItemRealisation kStandardItems[] = {
    {StandardMenuAction::about, "lomis-about", nullptr},
    {StandardMenuAction::services, "", nullptr},
    {StandardMenuAction::hide, "", nullptr},
    {StandardMenuAction::hide_others, "", nullptr},
    {StandardMenuAction::show_all, "", nullptr},
    {StandardMenuAction::quit, "lomis-quit", "<Control>q"},
    {StandardMenuAction::close_window, "lomis-close-window", "<Control>w"},
    {StandardMenuAction::undo, "lomis-undo", "<Control>z"},
    {StandardMenuAction::redo, "lomis-redo", "<Shift><Control>z"},
    {StandardMenuAction::cut, "lomis-cut", "<Control>x"},
    {StandardMenuAction::copy, "lomis-copy", "<Control>c"},
    {StandardMenuAction::paste, "lomis-paste", "<Control>v"},
    {StandardMenuAction::select_all, "lomis-select-all", "<Control>a"},
    {StandardMenuAction::minimize, "lomis-minimize", "<Control>m"},
    {StandardMenuAction::zoom, "lomis-zoom", nullptr},
    {StandardMenuAction::toggle_full_screen, "lomis-toggle-full-screen", "<Control><Super>f"},
    {StandardMenuAction::bring_all_to_front, "", nullptr},
};

// Precondition: `action` has a row in kStandardItems, since the result of find_if is dereferenced
// without a check.
const StandardItemRealisation& realisation(StandardMenuAction action) {
  return *std::find_if(std::begin(kStandardItems), std::end(kStandardItems),
                       [&](const StandardItemRealisation& r) { return r.action == action; });
}

}  // namespace

// One Binding exists per action and is owned by bindings_, so the pointer handed to the signal
// lives as long as the menu. custom_id is set for custom items; otherwise `standard` names the
// chosen action.
struct AppMenu::Binding {
  AppMenu* menu;
  std::optional<std::string> custom_id;
  StandardMenuAction standard = StandardMenuAction::about;
};

// Where a custom item sits in the model: GMenu items cannot change, so a new text replaces
// the item at the same position of its section.
struct AppMenu::CustomItem {
  std::string id;
  std::string text;
  std::string detailed_action;
  std::string accel;
  // The section is not owned; the parent menu model keeps it alive.
  GMenu* section = nullptr;
  // The item's index inside its section, recorded before it is appended.
  int position = 0;
  GSimpleAction* action = nullptr;
};

// own_actions_ exists only for a built menu, that is, when `app` is null.
AppMenu::AppMenu(GtkApplication* app, Handlers handlers)
    : app_(app),
      own_actions_(app == nullptr ? g_simple_action_group_new() : nullptr),
      handlers_(std::move(handlers)),
      bar_(g_menu_new()) {}

AppMenu::~AppMenu() {
  if (app_ != nullptr) {
    // The menu bar is cleared only if it is still this menu's model, so a menu bar installed later
    // is left alone.
    if (gtk_application_get_menubar(app_) == G_MENU_MODEL(bar_)) {
      gtk_application_set_menubar(app_, nullptr);
      if (GtkSettings* settings = gtk_settings_get_default()) g_object_notify(G_OBJECT(settings), "gtk-shell-shows-menubar");
    }
    for (const std::string& name : action_names_) {
      std::string detailed = "app." + name;
      const char* none[] = {nullptr};
      // An empty, null-terminated list clears the shortcuts set for this action.
      gtk_application_set_accels_for_action(app_, detailed.c_str(), none);
      g_action_map_remove_action(G_ACTION_MAP(app_), name.c_str());
    }
  } else {
    // A widget showing the menu may hold the group a little longer; its actions must not
    // reach this menu any more.
    for (const std::string& name : action_names_) g_action_map_remove_action(G_ACTION_MAP(own_actions_), name.c_str());
    g_object_unref(own_actions_);
  }
  // The model is released last, after everything that refers to its actions.
  g_object_unref(bar_);
}

GActionMap* AppMenu::action_map() const {
  return app_ != nullptr ? G_ACTION_MAP(app_) : G_ACTION_MAP(own_actions_);
}

std::string AppMenu::detailed_name(const std::string& action_name) const {
  // For example, "lomis-quit" becomes "app.lomis-quit" when installed, or "lomis-menu.lomis-quit"
  // when built, which matches the prefix the widget's group is inserted under.
  return (app_ != nullptr ? std::string("app.") : std::string(kOwnActionPrefix) + ".") + action_name;
}

Status AppMenu::add_bar(const std::vector<MenuEntry>& menu_bar) {
  for (const MenuEntry& entry : menu_bar) {
    // The first entry that is not a submenu fails the call; submenus already appended stay in
    // bar_.
    if (entry.kind != MenuEntryKind::submenu) return fail("the menu bar holds submenus only, not \"" + entry.text + "\"");
    GMenu* submenu = g_menu_new();
    Status added = add_entries(submenu, entry.children);
    // A submenu is appended only if all of its entries succeeded; the local reference is dropped
    // either way, since the bar holds its own.
    if (added) g_menu_append_submenu(bar_, entry.text.c_str(), G_MENU_MODEL(submenu));
    g_object_unref(submenu);
    if (!added) return std::unexpected(added.error());
  }
  return {};
}

Result<std::unique_ptr<AppMenu>> AppMenu::build_menu_bar(const std::vector<MenuEntry>& menu_bar, Handlers handlers) {
  std::unique_ptr<AppMenu> menu(new AppMenu(nullptr, std::move(handlers)));
  if (auto added = menu->add_bar(menu_bar); !added) return std::unexpected(added.error());
  return menu;
}

Result<std::unique_ptr<AppMenu>> AppMenu::build_context_menu(const std::vector<MenuEntry>& entries,
                                                             Handlers handlers) {
  std::unique_ptr<AppMenu> menu(new AppMenu(nullptr, std::move(handlers)));
  // A context menu's entries go straight into bar_, so its sections sit at the top level.
  if (auto added = menu->add_entries(menu->bar_, entries); !added) return std::unexpected(added.error());
  return menu;
}

Result<std::unique_ptr<AppMenu>> AppMenu::install(GtkApplication* app, const std::vector<MenuEntry>& menu_bar,
                                                  Handlers handlers) {
  std::unique_ptr<AppMenu> menu(new AppMenu(app, std::move(handlers)));
  if (auto added = menu->add_bar(menu_bar); !added) return std::unexpected(added.error());
  gtk_application_set_menubar(app, G_MENU_MODEL(menu->bar_));
  // Windows read the application's menu bar when they are realized and when this setting
  // changes; windows already open would otherwise keep showing the menu bar they had.
  g_object_notify(G_OBJECT(gtk_settings_get_default()), "gtk-shell-shows-menubar");
  return menu;
}

Status AppMenu::add_entries(GMenu* submenu, const std::vector<MenuEntry>& entries) {
  // Separators are drawn between sections; an empty section draws nothing.
  GMenu* section = g_menu_new();
  // Appends the section only when it holds items, then drops the local reference. For example,
  // entries [a, separator, separator, b] give two sections, because the empty middle one is
  // skipped.
  auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
  };
  for (const MenuEntry& entry : entries) {
    Status status;
    switch (entry.kind) {
      case MenuEntryKind::separator:
        close_section();
        // A fresh section follows each separator, because close_section released the previous one.
        section = g_menu_new();
        break;
      case MenuEntryKind::custom_item:
        status = add_custom(section, entry);
        break;
      case MenuEntryKind::standard_item:
        // add_standard cannot fail; an item this desktop lacks is simply skipped.
        add_standard(section, entry);
        break;
      case MenuEntryKind::submenu: {
        GMenu* child = g_menu_new();
        status = add_entries(child, entry.children);
        if (status) g_menu_append_submenu(section, entry.text.c_str(), G_MENU_MODEL(child));
        g_object_unref(child);
        break;
      }
    }
    // On failure, the open section is dropped without being appended. Sections and actions already
    // added stay, and the destructor still removes those actions.
    if (!status) {
      g_object_unref(section);
      return status;
    }
  }
  close_section();
  return {};
}

GMenuItem* AppMenu::new_item(const std::string& text, const std::string& detailed_action, const std::string& accel) {
  // The detailed action ties the item to an action in whichever map action_map() returns.
  GMenuItem* item = g_menu_item_new(text.c_str(), detailed_action.c_str());
  // Shown next to the text; the shortcut itself is the application's accelerator.
  if (!accel.empty()) g_menu_item_set_attribute(item, "accel", "s", accel.c_str());
  return item;
}

GSimpleAction* AppMenu::add_action(const std::string& name, Binding binding, std::optional<bool> check_state) {
  // A boolean state makes the item a check item; choosing it leaves the state to the owner.
  GSimpleAction* action = check_state ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(*check_state))
                                      : g_simple_action_new(name.c_str(), nullptr);
  // The vector holds unique_ptrs, so the Binding's address stays stable when the vector grows.
  bindings_.push_back(std::make_unique<Binding>(std::move(binding)));
  // The unary + turns the captureless lambda into a plain function pointer for G_CALLBACK.
  g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                     auto* binding = static_cast<Binding*>(data);
                     const Handlers& handlers = binding->menu->handlers_;
                     if (binding->custom_id) {
                       // Copied: the listener may replace this menu.
                       std::string id = *binding->custom_id;
                       if (handlers.custom_item_chosen) handlers.custom_item_chosen(id);
                     } else if (handlers.standard_item_chosen) {
                       handlers.standard_item_chosen(binding->standard);
                     }
                   }),
                   bindings_.back().get());
  // The map takes its own reference; the caller still holds the creation reference and must
  // release it.
  g_action_map_add_action(action_map(), G_ACTION(action));
  action_names_.push_back(name);
  return action;
}

Status AppMenu::add_custom(GMenu* section, const MenuEntry& entry) {
  if (entry.id.empty()) return fail("menu item \"" + entry.text + "\" has no id");
  // Ids must be unique within one menu, because find returns the first match.
  if (find(entry.id) != nullptr) return fail("menu item id `" + entry.id + "` is used twice");
  std::string accel;
  if (!entry.accelerator.empty()) {
    auto parsed = gtk_accelerator(entry.accelerator);
    if (!parsed) return std::unexpected(parsed.error());
    accel = *parsed;
  }
  // Ids may hold characters an action name may not: the action is named by position.
  std::string name = "lomis-item-" + std::to_string(custom_items_.size());
  auto item = std::make_unique<CustomItem>();
  item->id = entry.id;
  item->text = entry.text;
  item->detailed_action = detailed_name(name);
  item->accel = accel;
  item->section = section;
  // The item count before appending equals the index the new item gets.
  item->position = g_menu_model_get_n_items(G_MENU_MODEL(section));
  item->action = add_action(name, Binding{this, entry.id},
                            entry.checkable ? std::optional<bool>(entry.checked) : std::nullopt);
  g_simple_action_set_enabled(item->action, entry.enabled);
  g_object_unref(item->action);  // the action map keeps it
  // Shortcuts are the application's: a built menu only shows them.
  if (!accel.empty() && app_ != nullptr) {
    const char* accels[] = {accel.c_str(), nullptr};
    gtk_application_set_accels_for_action(app_, item->detailed_action.c_str(), accels);
  }
  GMenuItem* menu_item = new_item(item->text, item->detailed_action, accel);
  g_menu_append_item(section, menu_item);
  g_object_unref(menu_item);
  custom_items_.push_back(std::move(item));
  return {};
}

void AppMenu::add_standard(GMenu* section, const MenuEntry& entry) {
  const StandardItemRealisation& how = realisation(entry.action);
  // An empty action name marks a standard item this desktop has no counterpart for.
  if (*how.action_name == '\0') return;
  // A menu may hold the same standard item twice; both share one action.
  if (g_action_map_lookup_action(action_map(), how.action_name) == nullptr) {
    GSimpleAction* action = add_action(how.action_name, Binding{this, std::nullopt, entry.action}, std::nullopt);
    g_object_unref(action);
  }
  std::string detailed = detailed_name(how.action_name);
  std::string accel = how.accel != nullptr ? how.accel : "";
  // The accelerator is set again each time the item appears, always with the same value.
  if (!accel.empty() && app_ != nullptr) {
    const char* accels[] = {how.accel, nullptr};
    gtk_application_set_accels_for_action(app_, detailed.c_str(), accels);
  }
  GMenuItem* item = new_item(entry.text, detailed, accel);
  g_menu_append_item(section, item);
  g_object_unref(item);
}

AppMenu::CustomItem* AppMenu::find(const std::string& id) {
  for (auto& item : custom_items_) {
    if (item->id == id) return item.get();
  }
  return nullptr;
}

const AppMenu::CustomItem* AppMenu::find(const std::string& id) const {
  // Reuses the non-const search; nothing is modified through the result.
  return const_cast<AppMenu*>(this)->find(id);
}

bool AppMenu::set_text(const std::string& id, const std::string& text) {
  CustomItem* item = find(id);
  if (item == nullptr) return false;
  // Unchanged text leaves the model untouched, so nothing is rebuilt.
  if (item->text == text) return true;
  item->text = text;
  GMenuItem* replacement = new_item(text, item->detailed_action, item->accel);
  // The item is removed and reinserted at the same index, so the stored positions of the other
  // items stay valid.
  g_menu_remove(item->section, item->position);
  g_menu_insert_item(item->section, item->position, replacement);
  g_object_unref(replacement);
  return true;
}

bool AppMenu::set_enabled(const std::string& id, bool enabled) {
  CustomItem* item = find(id);
  if (item == nullptr) return false;
  g_simple_action_set_enabled(item->action, enabled);
  return true;
}

std::optional<MenuItemState> AppMenu::item(const std::string& id) const {
  const CustomItem* item = find(id);
  if (item == nullptr) return std::nullopt;
  // The enabled flag is read from the action, which set_enabled changes.
  return MenuItemState{item->text, g_action_get_enabled(G_ACTION(item->action)) != FALSE};
}

}  // namespace lomis::platform::gtk
