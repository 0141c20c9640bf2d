#pragma once
// The menus a page builds: a tree of nodes the page names by resource ids, turned into the
// platform's menu description whenever it is shown. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json.h"
#include "bridge/channel.h"
#include "bridge/image.h"
#include "platform/platform.h"

namespace lomis {

enum class MenuKind { menu, menu_item, predefined, submenu, check, icon };

// "Menu", "MenuItem", "Predefined", "Submenu", "Check", "Icon".
const char* menu_kind_name(MenuKind kind);
std::optional<MenuKind> menu_kind_from_name(const std::string& name);

enum class PredefinedKind {
  separator,
  copy,
  cut,
  paste,
  select_all,
  undo,
  redo,
  minimize,
  maximize,
  fullscreen,
  hide,
  hide_others,
  show_all,
  close_window,
  quit,
  about,
  services,
  bring_all_to_front,
};

// "Separator", "Copy", ... as the page names them.
std::optional<PredefinedKind> predefined_kind_from_name(const std::string& name);
// The text a predefined item shows when the page gives none; `app_name` fills the items
// that name the application ("Quit LOMIS").
std::string predefined_default_text(PredefinedKind kind, const std::string& app_name);

// An icon: an image, or the name of one of the desktop's own icons.
using MenuIcon = std::variant<Image, std::string>;

struct MenuNode {
  MenuKind kind = MenuKind::menu_item;
  // What the page calls the item; sent to its handler when it is chosen.
  std::string id;
  // Unique for the run: names the item to the platform, whatever id the page chose.
  std::string native_id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;
  bool checked = false;
  std::optional<MenuIcon> icon;
  PredefinedKind predefined = PredefinedKind::separator;
  // The about record of a predefined About item; null without one.
  OrderedJson about;
  // Of a menu or submenu.
  std::vector<std::shared_ptr<MenuNode>> items;
  std::shared_ptr<Channel> handler;
  // The id the page knows the node by in its web view's resources; 0 before it has one.
  uint32_t rid = 0;

  bool holds_items() const { return kind == MenuKind::menu || kind == MenuKind::submenu; }
};

// A new node with its native id, and with that id as its page id when `id` is empty.
std::shared_ptr<MenuNode> make_menu_node(MenuKind kind, const std::string& id);

// Whether `node` is `target` or holds it at any depth: appending it to `target` would make
// a menu that contains itself.
bool menu_contains(const MenuNode& node, const MenuNode& target);

// The node with that native id under `root` (root included), or nullptr.
std::shared_ptr<MenuNode> find_by_native_id(const std::shared_ptr<MenuNode>& root, const std::string& native_id);
// The first node with that page id under `root` (root excluded), depth first, or nullptr.
std::shared_ptr<MenuNode> find_by_id(const MenuNode& root, const std::string& id);

// The platform's description of a node's items (of a menu or submenu).
std::vector<platform::MenuEntry> menu_entries(const MenuNode& menu);

}  // namespace lomis
