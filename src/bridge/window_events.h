#pragma once
// Window events as the page hears them ("shell://resize", "shell://close-requested", ...),
// and the close rule: a page listening for its window's close request keeps it open.

#include <string>

#include "platform/platform.h"
#include "shell/app.h"

namespace lomis {

inline constexpr const char* kCloseRequestedEvent = "shell://close-requested";

// The page-facing name and payload of one window event; empty name for none.
struct PageWindowEvent {
  std::string name;
  OrderedJson payload;
};
PageWindowEvent page_window_event(const platform::WindowEvent& event);

// Whether some page listens for the close request of window `label` with a target naming
// that window ("Window" or "WebviewWindow"); "Any" listeners do not count.
bool close_request_is_watched(const AppHandle& app, const std::string& label);

// Sends the event to the pages and answers the platform's close question. Main thread.
platform::CloseDecision deliver_window_event(const AppHandle& app, const platform::WindowEvent& event);

// Registers deliver_window_event as the platform's window event handler. Once per app.
void watch_window_events(const AppHandle& app);

}  // namespace lomis
