#pragma once
// window.ipc.postMessage(text): the page's message channel to the platform's handler.

#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "platform/platform.h"

namespace lomis::platform::gtk {

// The one handler every web view posts to; it can be set or replaced at any time.
// Main thread only.
class ScriptMessageRelay {
 public:
  void set_handler(ScriptMessageHandler handler) { handler_ = std::move(handler); }
  void deliver(const ScriptMessage& message) const;

 private:
  ScriptMessageHandler handler_;
};

// Makes every page of `view` define a frozen window.ipc that posts to `relay` as `label`.
// Call before any other user script is added to the view, so it is the first to run.
void install_ipc_object(WebKitWebView* view, const std::string& label, std::shared_ptr<ScriptMessageRelay> relay);

}  // namespace lomis::platform::gtk
