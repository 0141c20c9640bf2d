/*
 * Names the menu kinds and predefined items as the page spells them, gives each new node a native
 * id unique for the run, searches node trees, and turns nodes into the platform's menu entries.
 * entry_of and menu_entries recurse into each other, so a whole submenu tree becomes nested
 * entries in one call. Both lookup tables are scanned linearly in both directions, and the page's
 * spelling must match exactly.
 */
#include "bridge/menu_model.h"

#include <algorithm>
#include <atomic>

namespace lomis {

namespace {

struct MenuKindEntry {
  MenuKind kind;
  const char* name;
};
// The table has one row for each of the six kinds, so menu_kind_name never falls back to "".
constexpr MenuKindEntry kMenuKinds[] = {
    {MenuKind::menu, "Menu"},       {MenuKind::menu_item, "MenuItem"}, {MenuKind::predefined, "Predefined"},
    {MenuKind::submenu, "Submenu"}, {MenuKind::check, "Check"},        {MenuKind::icon, "Icon"},
};

using platform::StandardMenuAction;

// "{app}" in a text stands for the application's name.
struct PredefinedEntry {
  PredefinedKind kind;
  const char* name;
  const char* default_text;
  std::optional<StandardMenuAction> action;
};
// The separator row has no action, and entry_of turns such rows into separator entries. Each of
// the 18 predefined kinds has a row here.
constexpr PredefinedEntry kPredefinedItems[] = {
    {PredefinedKind::separator, "Separator", "", std::nullopt},
    {PredefinedKind::copy, "Copy", "Copy", StandardMenuAction::copy},
    {PredefinedKind::cut, "Cut", "Cut", StandardMenuAction::cut},
    {PredefinedKind::paste, "Paste", "Paste", StandardMenuAction::paste},
    {PredefinedKind::select_all, "SelectAll", "Select All", StandardMenuAction::select_all},
    {PredefinedKind::undo, "Undo", "Undo", StandardMenuAction::undo},
    {PredefinedKind::redo, "Redo", "Redo", StandardMenuAction::redo},
    {PredefinedKind::minimize, "Minimize", "Minimize", StandardMenuAction::minimize},
    {PredefinedKind::maximize, "Maximize", "Zoom", StandardMenuAction::zoom},
    {PredefinedKind::fullscreen, "Fullscreen", "Toggle Full Screen", StandardMenuAction::toggle_full_screen},
    {PredefinedKind::hide, "Hide", "Hide {app}", StandardMenuAction::hide},
    {PredefinedKind::hide_others, "HideOthers", "Hide Others", StandardMenuAction::hide_others},
    {PredefinedKind::show_all, "ShowAll", "Show All", StandardMenuAction::show_all},
    {PredefinedKind::close_window, "CloseWindow", "Close Window", StandardMenuAction::close_window},
    {PredefinedKind::quit, "Quit", "Quit {app}", StandardMenuAction::quit},
    {PredefinedKind::about, "About", "About {app}", StandardMenuAction::about},
    {PredefinedKind::services, "Services", "Services", StandardMenuAction::services},
    {PredefinedKind::bring_all_to_front, "BringAllToFront", "Bring All to Front", StandardMenuAction::bring_all_to_front},
};

// The result of find_if is dereferenced without a check. This holds only because every
// PredefinedKind has a row, so a new kind needs a row in the table.
const PredefinedEntry& predefined_entry(PredefinedKind kind) {
  return *std::find_if(std::begin(kPredefinedItems), std::end(kPredefinedItems),
                       [&](const PredefinedEntry& entry) { return entry.kind == kind; });
}

// Native ids start at 1, so the first node made is "lomis-menu-1". The counter only grows, so no
// two nodes in a run share an id.
std::atomic<uint64_t> next_native_id{1};

// The text and enabled state are copied for every kind, and then the kind picks the rest of the
// entry.
platform::MenuEntry entry_of(const MenuNode& node) {
  using platform::MenuEntry;
  using platform::MenuEntryKind;
  MenuEntry entry;
  entry.text = node.text;
  entry.enabled = node.enabled;
  switch (node.kind) {
    case MenuKind::menu:
    case MenuKind::submenu:
      entry.kind = MenuEntryKind::submenu;
      // A menu and a submenu both become submenu entries, with their children converted
      // recursively.
      entry.children = menu_entries(node);
      break;
    case MenuKind::predefined: {
      const PredefinedEntry& predefined = predefined_entry(node.predefined);
      // A predefined item with no standard action is shown as a separator.
      if (!predefined.action) {
        entry.kind = MenuEntryKind::separator;
        break;
      }
      entry.kind = MenuEntryKind::standard_item;
      entry.action = *predefined.action;
      break;
    }
    case MenuKind::check:
      entry.checkable = true;
      entry.checked = node.checked;
      // A check item first marks itself checkable and then takes the custom-item path, so it also
      // carries its native id and accelerator.
      [[fallthrough]];
    case MenuKind::menu_item:
    case MenuKind::icon:
      entry.kind = MenuEntryKind::custom_item;
      // The platform reports choices by this native id, which menu_chosen_callback later looks up.
      entry.id = node.native_id;
      // A missing accelerator is passed as an empty string.
      entry.accelerator = node.accelerator.value_or("");
      break;
  }
  return entry;
}

}  // namespace

const char* menu_kind_name(MenuKind kind) {
  for (const MenuKindEntry& entry : kMenuKinds) {
    if (entry.kind == kind) return entry.name;
  }
  return "";
}

// The match is exact and case-sensitive, so "menuitem" gives nullopt.
std::optional<MenuKind> menu_kind_from_name(const std::string& name) {
  for (const MenuKindEntry& entry : kMenuKinds) {
    if (name == entry.name) return entry.kind;
  }
  return std::nullopt;
}

std::optional<PredefinedKind> predefined_kind_from_name(const std::string& name) {
  for (const PredefinedEntry& entry : kPredefinedItems) {
    if (name == entry.name) return entry.kind;
  }
  return std::nullopt;
}

// Only the first "{app}" is replaced, and 5 is its length. For quit with app name "Demo", "Quit
// {app}" becomes "Quit Demo". A separator gives "".
std::string predefined_default_text(PredefinedKind kind, const std::string& app_name) {
  std::string text = predefined_entry(kind).default_text;
  if (auto at = text.find("{app}"); at != std::string::npos) text.replace(at, 5, app_name);
  return text;
}

std::shared_ptr<MenuNode> make_menu_node(MenuKind kind, const std::string& id) {
  auto node = std::make_shared<MenuNode>();
  node->kind = kind;
  node->native_id = "lomis-menu-" + std::to_string(next_native_id.fetch_add(1));
  // With no page id, a node numbered 7 gets "lomis-menu-7" as both its page id and its native id.
  node->id = id.empty() ? node->native_id : id;
  return node;
}

// Nodes are compared by address, not by id, so two nodes with the same ids are still different
// nodes.
bool menu_contains(const MenuNode& node, const MenuNode& target) {
  if (&node == &target) return true;
  return std::any_of(node.items.begin(), node.items.end(),
                     [&](const std::shared_ptr<MenuNode>& item) { return menu_contains(*item, target); });
}

// The root is checked first, and then its children depth first. The returned pointer shares
// ownership with the tree.
std::shared_ptr<MenuNode> find_by_native_id(const std::shared_ptr<MenuNode>& root, const std::string& native_id) {
  if (root->native_id == native_id) return root;
  for (const auto& item : root->items) {
    if (auto found = find_by_native_id(item, native_id)) return found;
  }
  return nullptr;
}

// Each item is checked before its subtree, in preorder. A match deep inside the first child
// therefore wins over a direct second child with the same id.
std::shared_ptr<MenuNode> find_by_id(const MenuNode& root, const std::string& id) {
  for (const auto& item : root.items) {
    if (item->id == id) return item;
    if (auto found = find_by_id(*item, id)) return found;
  }
  return nullptr;
}

std::vector<platform::MenuEntry> menu_entries(const MenuNode& menu) {
  std::vector<platform::MenuEntry> entries;
  entries.reserve(menu.items.size());
  for (const auto& item : menu.items) entries.push_back(entry_of(*item));
  return entries;
}

}  // namespace lomis
