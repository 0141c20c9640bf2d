// The menu group: menus the page builds from items, check items, icon items, predefined
// items and submenus, kept as resources of its web view, and shown as a context menu, as
// the application menu or as a window's own menu.

#include <algorithm>
#include <cmath>

#include "bridge/built_in_groups.h"
#include "bridge/bridge_state.h"
#include "bridge/command_table.h"
#include "bridge/menu_default.h"
#include "bridge/menu_installed.h"
#include "bridge/menu_model.h"
#include "bridge/menu_records.h"
#include "bridge/page_call.h"
#include "bridge/window_label.h"

namespace lomis {

namespace {

// The answer when the kind named by the page is not one the command serves, or when node_of_kind
// finds another kind.
constexpr const char* kUnexpectedKindText = "unexpected menu item kind";

using KindSet = std::initializer_list<MenuKind>;
// The node kinds each command accepts; node_argument rejects any other kind before the node is
// looked up. Within these sets, predefined items have text but no enabled flag or accelerator, and
// only icon items and submenus take an icon.
constexpr KindSet kContainers = {MenuKind::menu, MenuKind::submenu};
constexpr KindSet kWithText = {MenuKind::menu_item, MenuKind::predefined, MenuKind::submenu, MenuKind::check,
                               MenuKind::icon};
constexpr KindSet kWithEnabled = {MenuKind::menu_item, MenuKind::submenu, MenuKind::check, MenuKind::icon};
constexpr KindSet kWithAccelerator = {MenuKind::menu_item, MenuKind::check, MenuKind::icon};
constexpr KindSet kWithIcon = {MenuKind::icon, MenuKind::submenu};

std::shared_ptr<ResourceTable> resources_of(const PageCall& call) {
  return call.app.bridge().resources(call.webview_label);
}

// Reads "kind" as a name and maps it to a MenuKind; an unknown name is reported as an invalid
// "kind" argument listing the six accepted names.
Result<MenuKind> kind_argument(const PageCall& call) {
  auto name = call.args().string("kind");
  if (!name) return std::unexpected(name.error());
  auto kind = menu_kind_from_name(*name);
  if (!kind) {
    return std::unexpected(call.args().invalid(
        "kind", "unknown variant `" + *name + "`, expected one of `Menu`, `MenuItem`, `Predefined`, `Submenu`, "
                "`Check`, `Icon`"));
  }
  return *kind;
}

// The node named by "rid" and "kind", when the command serves that kind.
Result<std::shared_ptr<MenuNode>> node_argument(const PageCall& call, KindSet served) {
  auto kind = kind_argument(call);
  if (!kind) return std::unexpected(kind.error());
  // The kind is checked before "rid" is read, so a wrong kind is reported even when rid is also
  // missing.
  if (std::find(served.begin(), served.end(), *kind) == served.end()) return fail(kUnexpectedKindText);
  auto rid = call.args().u32("rid");
  if (!rid) return std::unexpected(rid.error());
  auto node = resources_of(call)->get<MenuNode>(*rid);
  if (!node) return std::unexpected(node.error());
  // The stored node must also be of the kind the page named; a mismatch gets the invalid-resource
  // text for that id.
  if ((*node)->kind != *kind) return fail(invalid_resource_text(*rid));
  return *node;
}

// The node named by "rid" alone, which must be of `kind`.
Result<std::shared_ptr<MenuNode>> node_of_kind(const PageCall& call, MenuKind kind) {
  auto rid = call.args().u32("rid");
  if (!rid) return std::unexpected(rid.error());
  auto node = resources_of(call)->get<MenuNode>(*rid);
  if (!node) return std::unexpected(node.error());
  // Unlike node_argument, a mismatch here gives the unexpected-kind text.
  if ((*node)->kind != kind) return fail(kUnexpectedKindText);
  return *node;
}

// A two-element array, [resource id, node id], with the resource id supplied by menu_resource_id
// for `resources`.
OrderedJson pair_reference(ResourceTable& resources, const std::shared_ptr<MenuNode>& node) {
  return OrderedJson::array({menu_resource_id(resources, node), node->id});
}

// Like pair_reference with the kind name appended; used for nodes read back out of a menu by
// items, get and remove_at.
OrderedJson menu_reference(ResourceTable& resources, const std::shared_ptr<MenuNode>& node) {
  return OrderedJson::array({menu_resource_id(resources, node), node->id, menu_kind_name(node->kind)});
}

// The window named by argument "window", or the caller's.
Result<std::string> window_argument(const PageCall& call) {
  auto given = call.args().optional_string("window");
  if (!given) return std::unexpected(given.error());
  // With no "window" argument the calling window is used; either way the label must name a window
  // the platform has.
  std::string label = given->value_or(call.window_label);
  if (!call.app.platform().has_window(label)) return fail(kWindowNotFoundText);
  return label;
}

// Everything shown anywhere is shown again as the nodes now are.
Status changed(const PageCall& call) { return refresh_page_menus(call.app); }

// Builds the node from "options" for the given kind, then attaches a "handler" channel only when
// that argument is present and not null; the answer is the node's [rid, id] pair.
Status new_node(const PageCall& call) {
  auto kind = kind_argument(call);
  if (!kind) return std::unexpected(kind.error());
  auto options = call.args().optional("options");
  if (!options) return std::unexpected(options.error());
  auto resources = resources_of(call);
  auto node = MenuRecordReader(call, *resources, "options").of_kind(*kind, *options);
  if (!node) return std::unexpected(node.error());
  auto handler = call.args().optional("handler");
  if (!handler) return std::unexpected(handler.error());
  if (*handler != nullptr) {
    auto channel = Channel::from_argument(call, "handler");
    if (!channel) return std::unexpected(channel.error());
    (*node)->handler = std::move(*channel);
  }
  call.resolve(pair_reference(*resources, *node));
  return {};
}

// The application name is the product name when set, otherwise the package name.
Status create_default(const PageCall& call) {
  auto resources = resources_of(call);
  const AppSettings& settings = call.app.settings();
  auto menu = default_application_menu(settings.product_name().value_or(settings.package().name));
  call.resolve(pair_reference(*resources, menu));
  return {};
}

// Reads "items" and checks that none would make the menu contain itself.
Result<std::vector<std::shared_ptr<MenuNode>>> items_to_add(const PageCall& call, ResourceTable& resources,
                                                           const MenuNode& menu) {
  auto value = call.args().required("items");
  if (!value) return std::unexpected(value.error());
  auto items = MenuRecordReader(call, resources, "items").items(**value);
  if (!items) return std::unexpected(items.error());
  for (const auto& item : *items) {
    // An item that contains the target menu is refused, and the whole call then adds nothing.
    if (menu_contains(*item, menu)) return std::unexpected(call.args().invalid("items", "a menu cannot contain itself"));
  }
  return items;
}

// The position: prepend passes 0, and insert reads "position", which may run from 0 to the item
// count (3 items allow 0 to 3). Append has no fixed position and another command name, so it adds
// at the end.
Status add_items(const PageCall& call, std::optional<size_t> fixed_position) {
  auto menu = node_argument(call, kContainers);
  if (!menu) return std::unexpected(menu.error());
  auto resources = resources_of(call);
  auto items = items_to_add(call, *resources, **menu);
  if (!items) return std::unexpected(items.error());
  auto& list = (*menu)->items;
  size_t position = list.size();
  if (fixed_position) {
    position = *fixed_position;
  } else if (call.command == "insert") {
    auto given = call.args().u32("position");
    if (!given) return std::unexpected(given.error());
    if (*given > list.size()) {
      return fail("position " + std::to_string(*given) + " is beyond the end of the menu, which has " +
                  std::to_string(list.size()) + " items");
    }
    position = *given;
  }
  // All items go in at one position, keeping their given order, before the shown menus are
  // refreshed.
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), items->begin(), items->end());
  if (auto shown = changed(call); !shown) return shown;
  call.resolve(nullptr);
  return {};
}

Status append(const PageCall& call) { return add_items(call, std::nullopt); }
Status prepend(const PageCall& call) { return add_items(call, 0); }
// insert shares append's empty fixed position; add_items tells them apart by the command name.
Status insert(const PageCall& call) { return add_items(call, std::nullopt); }

Status remove(const PageCall& call) {
  auto menu = node_argument(call, kContainers);
  if (!menu) return std::unexpected(menu.error());
  auto value = call.args().required("item");
  if (!value) return std::unexpected(value.error());
  // The item is looked up as an existing node and matched by pointer, so only that very node is
  // removed, and only its first occurrence.
  auto item = MenuRecordReader::existing(call, *resources_of(call), "item", **value);
  if (!item) return std::unexpected(item.error());
  auto& list = (*menu)->items;
  auto found = std::find(list.begin(), list.end(), *item);
  if (found == list.end()) return fail("the item is not in this menu");
  list.erase(found);
  if (auto shown = changed(call); !shown) return shown;
  call.resolve(nullptr);
  return {};
}

Status remove_at(const PageCall& call) {
  auto menu = node_argument(call, kContainers);
  if (!menu) return std::unexpected(menu.error());
  auto position = call.args().u32("position");
  if (!position) return std::unexpected(position.error());
  auto& list = (*menu)->items;
  // A position past the end is not an error: the call answers null, and nothing changes or is
  // refreshed.
  if (*position >= list.size()) {
    call.resolve(nullptr);
    return {};
  }
  // Held here so the removed node still exists when its reference is built after it leaves the
  // list.
  std::shared_ptr<MenuNode> removed = list[*position];
  list.erase(list.begin() + *position);
  if (auto shown = changed(call); !shown) return shown;
  call.resolve(menu_reference(*resources_of(call), removed));
  return {};
}

Status items(const PageCall& call) {
  auto menu = node_argument(call, kContainers);
  if (!menu) return std::unexpected(menu.error());
  auto resources = resources_of(call);
  OrderedJson references = OrderedJson::array();
  for (const auto& item : (*menu)->items) references.push_back(menu_reference(*resources, item));
  call.resolve(references);
  return {};
}

Status get(const PageCall& call) {
  auto menu = node_argument(call, kContainers);
  if (!menu) return std::unexpected(menu.error());
  auto id = call.args().string("id");
  if (!id) return std::unexpected(id.error());
  // Searches the menu by the page's string id through find_by_id; no match answers null, not an
  // error.
  auto found = find_by_id(**menu, *id);
  call.resolve(found ? menu_reference(*resources_of(call), found) : OrderedJson(nullptr));
  return {};
}

// "at": {"Physical": {x, y}} or {"Logical": {x, y}}, as logical pixels of the window.
Result<std::optional<platform::Position>> popup_point(const PageCall& call, const std::string& window_label) {
  auto value = call.args().optional("at");
  if (!value) return std::unexpected(value.error());
  // No "at" passes an empty position on to popup_menu.
  if (*value == nullptr) return std::optional<platform::Position>();
  const OrderedJson& at = **value;
  auto bad = [&] {
    return std::unexpected(call.args().invalid("at", "expected {\"Physical\": {\"x\", \"y\"}} or {\"Logical\": {\"x\", \"y\"}}"));
  };
  // Exactly one key, Physical or Logical, whose value has numeric x and y, e.g. {"Logical": {"x":
  // 10, "y": 20}}.
  if (!at.is_object() || at.size() != 1) return bad();
  bool physical = at.contains("Physical");
  if (!physical && !at.contains("Logical")) return bad();
  const OrderedJson& point = at.begin().value();
  if (!point.is_object() || !point.contains("x") || !point.contains("y") || !point["x"].is_number() ||
      !point["y"].is_number()) {
    return bad();
  }
  platform::Position position{point["x"].get<double>(), point["y"].get<double>()};
  // Physical points are divided by the window's scale factor, so at scale 2, {"Physical": {"x":
  // 200, "y": 100}} becomes logical (100, 50); a missing geometry or a non-positive factor uses 1.
  if (physical) {
    auto geometry = call.app.platform().window_geometry(window_label);
    double scale = geometry && geometry->scale_factor > 0 ? geometry->scale_factor : 1;
    position = {position.x / scale, position.y / scale};
  }
  return std::optional<platform::Position>(position);
}

Status popup(const PageCall& call) {
  auto menu = node_argument(call, kContainers);
  if (!menu) return std::unexpected(menu.error());
  auto window = window_argument(call);
  if (!window) return std::unexpected(window.error());
  auto at = popup_point(call, *window);
  if (!at) return std::unexpected(at.error());
  // The chosen-item callback is tied to this menu; a failed popup is returned as the command's
  // status.
  auto shown = call.app.platform().popup_menu(*window, menu_entries(**menu), *at, menu_chosen_callback(call.app, *menu));
  if (!shown) return shown;
  call.resolve(nullptr);
  return {};
}

// The menu installed before, referenced through the resource table of the web view that installed
// it, which may be another page's; null when there was none.
OrderedJson previous_reference(const PageCall& call, const std::optional<InstalledMenu>& previous) {
  if (!previous) return nullptr;
  auto resources = call.app.bridge().resources(previous->webview_label);
  return pair_reference(*resources, previous->root);
}

Status set_as_app_menu(const PageCall& call) {
  auto menu = node_of_kind(call, MenuKind::menu);
  if (!menu) return std::unexpected(menu.error());
  // Only a top-level menu node can be installed, and the answer is the replaced menu's reference.
  auto previous = install_page_app_menu(call.app, InstalledMenu{*menu, call.webview_label});
  if (!previous) return std::unexpected(previous.error());
  call.resolve(previous_reference(call, *previous));
  return {};
}

Status set_as_window_menu(const PageCall& call) {
  auto menu = node_of_kind(call, MenuKind::menu);
  if (!menu) return std::unexpected(menu.error());
  auto window = window_argument(call);
  if (!window) return std::unexpected(window.error());
  // As with the application menu, but per window, with the window chosen as in popup.
  auto previous = install_page_window_menu(call.app, *window, InstalledMenu{*menu, call.webview_label});
  if (!previous) return std::unexpected(previous.error());
  call.resolve(previous_reference(call, *previous));
  return {};
}

Status text(const PageCall& call) {
  auto node = node_argument(call, kWithText);
  if (!node) return std::unexpected(node.error());
  call.resolve((*node)->text);
  return {};
}

Status set_text(const PageCall& call) {
  auto node = node_argument(call, kWithText);
  if (!node) return std::unexpected(node.error());
  auto text = call.args().string("text");
  if (!text) return std::unexpected(text.error());
  (*node)->text = *text;
  if (auto shown = changed(call); !shown) return shown;
  call.resolve(nullptr);
  return {};
}

Status is_enabled(const PageCall& call) {
  auto node = node_argument(call, kWithEnabled);
  if (!node) return std::unexpected(node.error());
  call.resolve((*node)->enabled);
  return {};
}

Status set_enabled(const PageCall& call) {
  auto node = node_argument(call, kWithEnabled);
  if (!node) return std::unexpected(node.error());
  auto enabled = call.args().boolean("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  (*node)->enabled = *enabled;
  if (auto shown = changed(call); !shown) return shown;
  call.resolve(nullptr);
  return {};
}

Status set_accelerator(const PageCall& call) {
  auto node = node_argument(call, kWithAccelerator);
  if (!node) return std::unexpected(node.error());
  auto accelerator = call.args().optional_string("accelerator");
  if (!accelerator) return std::unexpected(accelerator.error());
  // A shortcut the desktop cannot take leaves the item as it was.
  std::optional<std::string> before = std::exchange((*node)->accelerator, *accelerator);
  // On a failed refresh the old accelerator is put back and the menus are refreshed again,
  // ignoring that second result, so the page sees the first failure.
  if (auto shown = changed(call); !shown) {
    (*node)->accelerator = std::move(before);
    (void)changed(call);
    return shown;
  }
  call.resolve(nullptr);
  return {};
}

Status is_checked(const PageCall& call) {
  auto node = node_of_kind(call, MenuKind::check);
  if (!node) return std::unexpected(node.error());
  call.resolve((*node)->checked);
  return {};
}

Status set_checked(const PageCall& call) {
  auto node = node_of_kind(call, MenuKind::check);
  if (!node) return std::unexpected(node.error());
  auto checked = call.args().boolean("checked");
  if (!checked) return std::unexpected(checked.error());
  (*node)->checked = *checked;
  if (auto shown = changed(call); !shown) return shown;
  call.resolve(nullptr);
  return {};
}

Status set_icon(const PageCall& call) {
  auto node = node_argument(call, kWithIcon);
  if (!node) return std::unexpected(node.error());
  auto value = call.args().optional("icon");
  if (!value) return std::unexpected(value.error());
  // A null "icon" clears the icon; any other value is read as an icon record.
  if (*value == nullptr) {
    (*node)->icon.reset();
  } else {
    auto icon = MenuRecordReader(call, *resources_of(call), "icon").icon(**value);
    if (!icon) return std::unexpected(icon.error());
    (*node)->icon = std::move(*icon);
  }
  if (auto shown = changed(call); !shown) return shown;
  call.resolve(nullptr);
  return {};
}

// `help` true makes this submenu the help menu and false the windows menu, as the two commands
// below pass it; unlike the setters above, this does not call changed.
Status set_special_submenu_command(const PageCall& call, bool help) {
  auto node = node_of_kind(call, MenuKind::submenu);
  if (!node) return std::unexpected(node.error());
  set_special_submenu(call.app, help, *node);
  call.resolve(nullptr);
  return {};
}

Status set_as_windows_menu_for_nsapp(const PageCall& call) { return set_special_submenu_command(call, false); }
Status set_as_help_menu_for_nsapp(const PageCall& call) { return set_special_submenu_command(call, true); }

// Each name maps to its handler; the page's command name selects the entry.
constexpr AnsweringCommandEntry kMenuCommands[] = {
    {"new", new_node},
    {"create_default", create_default},
    {"append", append},
    {"prepend", prepend},
    {"insert", insert},
    {"remove", remove},
    {"remove_at", remove_at},
    {"items", items},
    {"get", get},
    {"popup", popup},
    {"set_as_app_menu", set_as_app_menu},
    {"set_as_window_menu", set_as_window_menu},
    {"text", text},
    {"set_text", set_text},
    {"is_enabled", is_enabled},
    {"set_enabled", set_enabled},
    {"set_accelerator", set_accelerator},
    {"is_checked", is_checked},
    {"set_checked", set_checked},
    {"set_icon", set_icon},
    {"set_as_windows_menu_for_nsapp", set_as_windows_menu_for_nsapp},
    {"set_as_help_menu_for_nsapp", set_as_help_menu_for_nsapp},
};

}  // namespace

// The menu group has no initializer, page script or scheme of its own; every command goes through
// the answering handler over the table above.
CommandGroup menu_group() {
  return CommandGroup{
      .name = kMenuGroup,
      .initialize = nullptr,
      .handle = answering_command_handler(kMenuCommands),
      .page_script = {},
      .own_scheme = {},
  };
}

}  // namespace lomis
