/*
 * Builds a fresh default application menu on each call from a fixed description: one submenu per
 * entry, each holding predefined items whose texts come from predefined_default_text with the
 * application name.
 */
#include "bridge/menu_default.h"

#include <vector>

namespace lomis {

namespace {

struct DefaultSubmenu {
  // Empty: the application's own name.
  const char* text;
  std::vector<PredefinedKind> items;
};

using enum PredefinedKind;

// A function-local static, so the description is built once and shared by every call.
const std::vector<DefaultSubmenu>& default_submenus() {
  static const std::vector<DefaultSubmenu> submenus = {
      {"", {about, separator, services, separator, hide, hide_others, show_all, separator, quit}},
      {"File", {close_window}},
      {"Edit", {undo, redo, separator, cut, copy, paste, select_all}},
      {"View", {fullscreen}},
      {"Window", {minimize, maximize, separator, close_window}},
  };
  return submenus;
}

}  // namespace

std::shared_ptr<MenuNode> default_application_menu(const std::string& app_name) {
  auto menu = make_menu_node(MenuKind::menu, "");
  for (const DefaultSubmenu& entry : default_submenus()) {
    auto submenu = make_menu_node(MenuKind::submenu, "");
    // An empty text, as in the first entry, becomes `app_name`; the other entries keep their fixed
    // titles.
    submenu->text = *entry.text == '\0' ? app_name : entry.text;
    for (PredefinedKind kind : entry.items) {
      auto item = make_menu_node(MenuKind::predefined, "");
      item->predefined = kind;
      item->text = predefined_default_text(kind, app_name);
      submenu->items.push_back(std::move(item));
    }
    menu->items.push_back(std::move(submenu));
  }
  return menu;
}

}  // namespace lomis
