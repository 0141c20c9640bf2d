#pragma once
// The application menu's restart item, as the update flow changes it: the menu creates it
// and keeps it in the application's state; the flow finds it there.

#include <optional>
#include <string>

#include "platform/platform.h"

namespace lomis {

// The "Restart to Install Update" item of the installed menu. Changes made through it
// show in the menu at once: it names the very item, not a copy. Main thread only.
class UpdateRestartItem {
 public:
  UpdateRestartItem(platform::Platform& platform, std::string id) : platform_(&platform), id_(std::move(id)) {}

  const std::string& id() const { return id_; }
  bool set_text(const std::string& text) const { return platform_->set_menu_item_text(id_, text); }
  bool set_enabled(bool enabled) const { return platform_->set_menu_item_enabled(id_, enabled); }
  // nullopt while no installed menu holds the item.
  std::optional<platform::MenuItemState> state() const { return platform_->menu_item(id_); }

 private:
  platform::Platform* platform_;
  std::string id_;
};

}  // namespace lomis
