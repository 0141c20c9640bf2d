/*
 * Reads the page's JSON menu arguments into MenuNode trees. A value is either an object, whose
 * kind is inferred from its fields or given by the caller, or a [rid, kind] pair naming a node
 * already in the resource table. The reader keeps the call, the resource table and the argument
 * key, and reports every error against that key. read creates the node and then reads the fields
 * that apply to its kind, and for menus and submenus it reads children through items, which can
 * mix new records and references. menu_resource_id gives a node an id in the table and reuses one
 * the table still maps to it.
 */
#include "bridge/menu_records.h"

#include "bridge/channel_protocol.h"
#include "bridge/command_args.h"

namespace lomis {

namespace {

constexpr const char* kNotAMenuRecordText =
    "expected a menu item record (item, check item, icon item, predefined item or submenu) or an existing item "
    "reference [rid, kind]";

// The kind an untagged record is read as, from the fields it has.
MenuKind record_kind(const OrderedJson& record) {
  // The checks run in this order, so {"text":"A","checked":false,"icon":"x"} is read as a check
  // item and a record with both "item" and "items" as a predefined item.
  if (record.contains("item")) return MenuKind::predefined;
  if (record.contains("items")) return MenuKind::submenu;
  if (record.contains("checked")) return MenuKind::check;
  if (record.contains("icon")) return MenuKind::icon;
  return MenuKind::menu_item;
}

// A null field counts as absent, so {"text": null} reads the same as a record with no text.
const OrderedJson* field(const OrderedJson& record, const char* name) {
  auto it = record.find(name);
  if (it == record.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string product_name(const AppHandle& app) {
  const AppSettings& settings = app.settings();
  return settings.product_name().value_or(settings.package().name);
}

}  // namespace

MenuRecordReader::MenuRecordReader(const PageCall& call, ResourceTable& resources, std::string key)
    : call_(call), resources_(resources), key_(std::move(key)) {}

// Every error names the reader's argument key, so errors from nested items point at the top-level
// argument.
Error MenuRecordReader::invalid(const std::string& reason) const { return call_.args().invalid(key_, reason); }

// The rid must be an unsigned number that fits 32 bits, so [4294967296, "MenuItem"] is rejected.
// The kind name must also be one that menu_kind_from_name knows. A failed lookup in the table
// passes its own error on.
Result<std::shared_ptr<MenuNode>> MenuRecordReader::existing(const PageCall& call, ResourceTable& resources,
                                                             const std::string& key, const OrderedJson& value) {
  CommandArgs args = call.args();
  if (!value.is_array() || value.size() != 2 || !value[0].is_number_unsigned() || !value[1].is_string()) {
    return std::unexpected(args.invalid(key, "expected an existing item reference [rid, kind]"));
  }
  uint64_t rid = value[0].get<uint64_t>();
  if (rid > UINT32_MAX) return std::unexpected(args.invalid(key, "the resource id does not fit 32 bits"));
  auto kind = menu_kind_from_name(value[1].get<std::string>());
  if (!kind) return std::unexpected(args.invalid(key, "unknown menu item kind " + to_json_text(value[1])));
  auto node = resources.get<MenuNode>(static_cast<uint32_t>(rid));
  if (!node) return std::unexpected(node.error());
  // An id of another kind of menu object names no object of the kind asked for.
  if ((*node)->kind != *kind) return fail(invalid_resource_text(static_cast<uint32_t>(rid)));
  return *node;
}

// Arrays are read as references to existing items and objects as new records. Any other JSON type
// is rejected.
Result<std::shared_ptr<MenuNode>> MenuRecordReader::item(const OrderedJson& value) const {
  if (value.is_array()) return existing(call_, resources_, key_, value);
  if (!value.is_object()) return std::unexpected(invalid(kNotAMenuRecordText));
  return read(record_kind(value), value, false);
}

// Nodes keep the order of the array. Reading stops at the first bad element, and the nodes already
// made are dropped.
Result<std::vector<std::shared_ptr<MenuNode>>> MenuRecordReader::items(const OrderedJson& value) const {
  if (!value.is_array()) return std::unexpected(invalid(CommandArgs::invalid_type(value, "a sequence")));
  std::vector<std::shared_ptr<MenuNode>> nodes;
  for (const OrderedJson& element : value) {
    auto node = item(element);
    if (!node) return std::unexpected(node.error());
    nodes.push_back(std::move(*node));
  }
  return nodes;
}

// Here the caller names the kind instead of inferring it, and absent options read as an empty map.
// An empty map suits a menu, but a submenu with no options fails because read requires its text.
Result<std::shared_ptr<MenuNode>> MenuRecordReader::of_kind(MenuKind kind, const OrderedJson* options) const {
  static const OrderedJson kNoOptions = OrderedJson::object();
  const OrderedJson& record = options != nullptr ? *options : kNoOptions;
  if (!record.is_object()) return std::unexpected(invalid(CommandArgs::invalid_type(record, "a map")));
  return read(kind, record, false);
}

// Unless lenient is set, every kind except menu and predefined must give "text".
Result<std::shared_ptr<MenuNode>> MenuRecordReader::read(MenuKind kind, const OrderedJson& record, bool lenient) const {
  const OrderedJson* id = field(record, "id");
  if (id != nullptr && !id->is_string()) return std::unexpected(invalid("id: " + CommandArgs::invalid_type(*id, "a string")));
  // The node and its native id are made before the other fields are checked. On a later error the
  // node is simply dropped.
  auto node = make_menu_node(kind, id != nullptr ? id->get<std::string>() : "");

  // A predefined item reads only "id", "item" and "text". Any other field it has is ignored.
  if (kind == MenuKind::predefined) {
    if (auto read = read_predefined(*node, record); !read) return std::unexpected(read.error());
    return node;
  }
  // A menu has no text of its own; every other kind shows one, which a record must give.
  if (kind != MenuKind::menu) {
    if (auto read = read_common(*node, record, !lenient); !read) return std::unexpected(read.error());
  }
  if (kind == MenuKind::check) {
    const OrderedJson* checked = field(record, "checked");
    if (checked != nullptr && !checked->is_boolean()) {
      return std::unexpected(invalid("checked: " + CommandArgs::invalid_type(*checked, "a boolean")));
    }
    // A missing "checked" leaves the item unchecked.
    node->checked = checked != nullptr && checked->get<bool>();
  }
  // Only icon items and submenus read "icon", and other kinds ignore it.
  if (kind == MenuKind::icon || kind == MenuKind::submenu) {
    if (const OrderedJson* icon_value = field(record, "icon")) {
      auto icon_read = icon(*icon_value);
      if (!icon_read) return std::unexpected(icon_read.error());
      node->icon = std::move(*icon_read);
    }
  }
  if (node->holds_items()) {
    // The children are read by this same reader, so their errors name the same key, and their
    // references resolve against the same table.
    if (const OrderedJson* items_value = field(record, "items")) {
      auto children = items(*items_value);
      if (!children) return std::unexpected(children.error());
      node->items = std::move(*children);
    }
  }
  return node;
}

// "enabled" keeps its default of true when it is absent.
Status MenuRecordReader::read_common(MenuNode& node, const OrderedJson& record, bool text_required) const {
  const OrderedJson* text = field(record, "text");
  if (text == nullptr && text_required) return std::unexpected(invalid("missing field `text`"));
  if (text != nullptr) {
    if (!text->is_string()) return std::unexpected(invalid("text: " + CommandArgs::invalid_type(*text, "a string")));
    node.text = text->get<std::string>();
  }
  if (const OrderedJson* enabled = field(record, "enabled")) {
    if (!enabled->is_boolean()) return std::unexpected(invalid("enabled: " + CommandArgs::invalid_type(*enabled, "a boolean")));
    node.enabled = enabled->get<bool>();
  }
  // Submenus stop here, so an accelerator or handler given on a submenu is ignored.
  if (node.kind == MenuKind::submenu) return {};
  if (const OrderedJson* accelerator = field(record, "accelerator")) {
    if (!accelerator->is_string()) {
      return std::unexpected(invalid("accelerator: " + CommandArgs::invalid_type(*accelerator, "a string")));
    }
    node.accelerator = accelerator->get<std::string>();
  }
  if (const OrderedJson* handler = field(record, "handler")) {
    auto channel_id = parse_channel_id(*handler);
    if (!channel_id) return std::unexpected(invalid("handler: " + channel_id.error().message));
    // The handler channel is bound to the calling app and web view, and menu_node_chosen later
    // sends the item's id through it.
    node.handler = std::make_shared<Channel>(call_.app, call_.webview_label, *channel_id);
  }
  return {};
}

Status MenuRecordReader::read_predefined(MenuNode& node, const OrderedJson& record) const {
  const OrderedJson* item = field(record, "item");
  if (item == nullptr) return std::unexpected(invalid("missing field `item`"));
  // A bare name, or {"About": about record or null}.
  std::string name;
  // "Copy" is taken as is. {"About": {...}} must have "About" as its only key, and its value must
  // be null or a map. A bare "About" leaves the about record null.
  if (item->is_string()) {
    name = item->get<std::string>();
  } else if (item->is_object() && item->size() == 1 && item->contains("About")) {
    name = "About";
    const OrderedJson& about = (*item)["About"];
    if (!about.is_null() && !about.is_object()) {
      return std::unexpected(invalid("About: " + CommandArgs::invalid_type(about, "a map")));
    }
    node.about = about;
  } else {
    return std::unexpected(invalid(CommandArgs::invalid_type(*item, "a predefined menu item name")));
  }
  auto kind = predefined_kind_from_name(name);
  if (!kind) return std::unexpected(invalid("unknown predefined menu item `" + name + "`"));
  node.predefined = *kind;
  // For About, a string "name" in the about record replaces the product name, so
  // {"About":{"name":"Viewer"}} shows "About Viewer".
  std::string app_name = product_name(call_.app);
  if (*kind == PredefinedKind::about && node.about.is_object()) {
    if (auto about_name = node.about.find("name"); about_name != node.about.end() && about_name->is_string()) {
      app_name = about_name->get<std::string>();
    }
  }
  node.text = predefined_default_text(*kind, app_name);
  // A text the page gives replaces the default text.
  if (const OrderedJson* text = field(record, "text")) {
    if (!text->is_string()) return std::unexpected(invalid("text: " + CommandArgs::invalid_type(*text, "a string")));
    node.text = text->get<std::string>();
  }
  return {};
}

Result<MenuIcon> MenuRecordReader::icon(const OrderedJson& value) const {
  // A string names one of the desktop's own icons.
  if (value.is_string()) return MenuIcon(value.get<std::string>());
  // An unsigned number is the rid of an Image resource, and it must fit 32 bits.
  if (value.is_number_unsigned()) {
    uint64_t rid = value.get<uint64_t>();
    if (rid > UINT32_MAX) return std::unexpected(invalid("icon: the resource id does not fit 32 bits"));
    auto image = resources_.get<Image>(static_cast<uint32_t>(rid));
    if (!image) return std::unexpected(image.error());
    return MenuIcon(**image);
  }
  // Raw pixels are read from "rgba" first and then from "width" and "height", so a bad "rgba" is
  // reported before a missing size. make_image judges whether the bytes match the size.
  if (value.is_object() && value.contains("rgba")) {
    auto rgba = bytes_from_json(value["rgba"]);
    if (!rgba) return std::unexpected(invalid("icon: " + rgba.error().message));
    // Each dimension must be an unsigned number that fits 32 bits, so a negative, fractional or
    // missing width is rejected.
    auto dimension = [&](const char* name) -> Result<uint32_t> {
      auto it = value.find(name);
      if (it == value.end() || !it->is_number_unsigned() || it->get<uint64_t>() > UINT32_MAX) {
        return std::unexpected(invalid(std::string("icon: missing or invalid `") + name + "`"));
      }
      return static_cast<uint32_t>(it->get<uint64_t>());
    };
    auto width = dimension("width");
    if (!width) return std::unexpected(width.error());
    auto height = dimension("height");
    if (!height) return std::unexpected(height.error());
    auto image = make_image(std::move(*rgba), *width, *height);
    if (!image) return std::unexpected(invalid("icon: " + image.error().message));
    return MenuIcon(std::move(*image));
  }
  return std::unexpected(invalid("icon: " + CommandArgs::invalid_type(value, "an image resource id, raw RGBA or an icon name")));
}

uint32_t menu_resource_id(ResourceTable& resources, const std::shared_ptr<MenuNode>& node) {
  // The page may have closed the id it had, while the node lives on in a menu.
  if (node->rid != 0) {
    // The old rid is kept only if the table still maps it to this very node. Otherwise, for
    // example when the id now names another node, the node is added again under a new id.
    if (auto held = resources.get<MenuNode>(node->rid); held && *held == node) return node->rid;
  }
  node->rid = resources.add(node);
  return node->rid;
}

}  // namespace lomis
