#pragma once
// The page's menus the desktop shows for longer than a click: the application menu and
// windows' own menus. They are shown again after every change the page makes, and a chosen
// item reaches its node (a check item flips, the handler hears the item's id). Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "bridge/menu_model.h"
#include "shell/app.h"

namespace lomis {

// A menu the page has installed, with the web view whose resources name it.
struct InstalledMenu {
  std::shared_ptr<MenuNode> root;
  std::string webview_label;
};

// Installs `root` as the application menu; answers the page's menu it replaced, if any.
Result<std::optional<InstalledMenu>> install_page_app_menu(const AppHandle& app, InstalledMenu menu);
// Gives a window `root` as its own menu; answers the page's menu it replaced, if any.
Result<std::optional<InstalledMenu>> install_page_window_menu(const AppHandle& app, const std::string& window_label,
                                                              InstalledMenu menu);
// Shows every installed page menu again, as its nodes are now.
Status refresh_page_menus(const AppHandle& app);

// Remembers the submenus the page made the Window and Help menus of the application.
void set_special_submenu(const AppHandle& app, bool help, std::shared_ptr<MenuNode> submenu);

// The platform's callback for a menu made of `root`'s items.
platform::MenuItemChosen menu_chosen_callback(const AppHandle& app, std::shared_ptr<MenuNode> root);

// The user chose `node`: a check item flips, and the handler hears the node's id.
void menu_node_chosen(const AppHandle& app, MenuNode& node);

}  // namespace lomis
