#pragma once
// Reads the menu records a page sends (items, check items, icon items, predefined items,
// submenus, and references to items made before) into menu nodes. Main thread only.

#include <memory>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "bridge/menu_model.h"
#include "bridge/page_call.h"
#include "shell/resource_table.h"

namespace lomis {

class MenuRecordReader {
 public:
  // Errors name argument `key` of the call, except a bad resource id, which is the
  // resource table's own error.
  MenuRecordReader(const PageCall& call, ResourceTable& resources, std::string key);

  // One element of an "items" list: a record, whose shape tells its kind, or an existing
  // item as [resource id, kind].
  Result<std::shared_ptr<MenuNode>> item(const OrderedJson& value) const;
  // A list of elements, all read before any is used.
  Result<std::vector<std::shared_ptr<MenuNode>>> items(const OrderedJson& value) const;
  // A node of a kind the caller names; `options` holds the fields of that kind's record
  // (nullptr for none).
  Result<std::shared_ptr<MenuNode>> of_kind(MenuKind kind, const OrderedJson* options) const;
  // An icon: an image resource id, {"rgba", "width", "height"}, or a desktop icon's name.
  Result<MenuIcon> icon(const OrderedJson& value) const;

  // The node an existing [resource id, kind] reference names.
  static Result<std::shared_ptr<MenuNode>> existing(const PageCall& call, ResourceTable& resources,
                                                    const std::string& key, const OrderedJson& value);

 private:
  Error invalid(const std::string& reason) const;
  Result<std::shared_ptr<MenuNode>> read(MenuKind kind, const OrderedJson& record, bool lenient) const;
  Status read_common(MenuNode& node, const OrderedJson& record, bool text_required) const;
  Status read_predefined(MenuNode& node, const OrderedJson& record) const;

  const PageCall& call_;
  ResourceTable& resources_;
  std::string key_;
};

// The resource id of `node` in `resources`: the one it has, or a new one.
uint32_t menu_resource_id(ResourceTable& resources, const std::shared_ptr<MenuNode>& node);

}  // namespace lomis
