#pragma once
// Lives exactly as long as one window's web view. Answers to that web view's scheme
// requests hold it weakly, so an answer that comes after the web view has gone is dropped;
// requests that will never be answered wait in it, still pending for the page, until then.

#include <webkit/webkit.h>

#include <vector>

namespace lomis::platform::gtk {

class WebViewLife {
 public:
  WebViewLife() = default;
  // Main thread: releases the requests kept here.
  ~WebViewLife();
  WebViewLife(const WebViewLife&) = delete;
  WebViewLife& operator=(const WebViewLife&) = delete;

  // Main thread: takes over a reference to `request`. Finishing it is nobody's job any
  // more, and releasing it earlier could let WebKit settle the page's fetch.
  void keep_unanswered(WebKitURISchemeRequest* request) { unanswered_.push_back(request); }

 private:
  std::vector<WebKitURISchemeRequest*> unanswered_;
};

}  // namespace lomis::platform::gtk
