#pragma once
// The application menu: one platform-neutral tree, built once at start and installed as
// the menu bar of every window.

#include <string>
#include <vector>

#include "base/result.h"
#include "platform/platform.h"
#include "shell/app.h"
#include "update/update_restart_item.h"

namespace lomis {

// Ids of the custom items: the contract between the menu and handle_menu_event.
inline constexpr const char* kCheckUpdateId = "check_update";
inline constexpr const char* kRestartUpdateId = "restart_update";
inline constexpr const char* kNewWindowId = "new_window";
inline constexpr const char* kNewTabId = "new_tab";

// The complete menu bar: submenus "LOMIS", "File", "Edit" and "Window", in that order.
std::vector<platform::MenuEntry> application_menu();

// Builds the menu, stores UpdateRestartItem and installs the menu; chosen custom items
// reach the application's menu listeners. Returns the first error met.
Status install_application_menu(const AppHandle& app);

}  // namespace lomis
