#pragma once
// What every web view does for its page without asking the program: file inputs open the
// desktop's file chooser, and camera or microphone capture is allowed.

#include <webkit/webkit.h>

namespace lomis::platform::gtk {

void attach_page_behaviours(WebKitWebView* view);

}  // namespace lomis::platform::gtk
