#pragma once
// Files dragged from the desktop onto a window's web view become window events; a file
// dropped there is the window's, not the page's to navigate to.

#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "platform/platform.h"

namespace lomis::platform::gtk {

// Main thread. `send` is called for each drag event of window `label` for as long as the
// web view lives.
void watch_file_drops(WebKitWebView* view, const std::string& label, std::function<void(const WindowEvent&)> send);

}  // namespace lomis::platform::gtk
