#pragma once
// The application menu: one platform-neutral tree, built once at start and installed as
// the menu bar of every window.

#include <string>
#include <vector>

#include "base/result.h"
#include "platform/platform.h"
#include "shell/app.h"

namespace lomis {

// Ids of the custom items: the contract between the menu and handle_menu_event.
inline constexpr const char* kCheckUpdateId = "check_update";
inline constexpr const char* kRestartUpdateId = "restart_update";
inline constexpr const char* kNewWindowId = "new_window";
inline constexpr const char* kNewTabId = "new_tab";

// The complete menu bar: submenus "LOMIS", "File", "Edit" and "Window", in that order.
std::vector<platform::MenuEntry> application_menu();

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

// Builds the menu, stores UpdateRestartItem and installs the menu; chosen custom items
// reach the application's menu listeners. Returns the first error met.
Status install_application_menu(const AppHandle& app);

}  // namespace lomis
