#pragma once
// Opening and revealing through the desktop: xdg-open for the default handler, gtk4-launch
// for a named application (its desktop file id), and the file manager's ShowItems call on
// the session bus.

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace lomis::platform::gtk {

inline constexpr const char* kDefaultHandlerLauncher = "xdg-open";
inline constexpr const char* kApplicationLauncher = "gtk4-launch";

Status open_with_default_handler(const std::string& target);
// Waits for the launcher on a thread of its own; `done` runs on the main thread.
void open_with_application(const std::string& target, const std::string& application,
                           std::function<void(Status)> done);
// `done` runs on the main thread once the file manager has answered.
void reveal_items(const std::vector<std::string>& paths, std::function<void(Status)> done);

}  // namespace lomis::platform::gtk
