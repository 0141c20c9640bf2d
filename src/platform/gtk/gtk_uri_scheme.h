#pragma once
// Custom URL schemes ("ipc", "shell") served by the platform's handlers. WebKit keeps a
// scheme's handler on the web context for the rest of the process, so the table of
// handlers is process-wide too: each scheme is registered with WebKit once, and every
// request goes to whatever handler the live platform has set for it.

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/gtk_web_view_life.h"
#include "platform/platform.h"

namespace lomis::platform::gtk {

// The window whose web view made a request. An empty label and an empty life mean the web
// view is not one of the platform's windows (any more); answers to it are dropped.
struct RequestingView {
  std::string label;
  std::weak_ptr<WebViewLife> life;
};
using ViewResolver = std::function<RequestingView(WebKitWebView* view)>;

// One platform's schemes. Main thread only.
class UriSchemes {
 public:
  explicit UriSchemes(ViewResolver resolve) : resolve_(std::move(resolve)) {}
  // Takes this platform's handlers out of the process-wide table.
  ~UriSchemes();
  UriSchemes(const UriSchemes&) = delete;
  UriSchemes& operator=(const UriSchemes&) = delete;

  // Sets or replaces the handler of `scheme`; it reaches WebKit at attach(), or at once
  // after it.
  void set(const std::string& scheme, SchemeHandler handler);
  // Registers every scheme set so far with the default web context, as secure and
  // CORS-enabled. Needs an initialized toolkit.
  void attach();

 private:
  ViewResolver resolve_;
  bool attached_ = false;
};

}  // namespace lomis::platform::gtk
