#pragma once
// A GTK platform and a loopback server with the test pages, for one test.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gtk_test_support.h"
#include "loopback_http_server.h"
#include "platform/gtk/gtk_platform.h"
#include "test_pages.h"

namespace lomis::testing {

class GtkBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = LoopbackHttpServer::start(serve_test_page);
    ASSERT_TRUE(server) << server.error().message;
    server_ = std::move(*server);
    platform_ = platform::make_gtk_platform({.application_id = "com.lomis.desktop.e2e"});
    // A failed assertion inside the loop can leave windows open; this ends the loop anyway.
    watchdog_ = g_timeout_add_seconds(
        90,
        [](gpointer platform) {
          static_cast<platform::Platform*>(platform)->request_exit(kWatchdogExitCode);
          return G_SOURCE_REMOVE;
        },
        platform_.get());
  }

  void TearDown() override {
    if (watchdog_ != 0) g_source_remove(watchdog_);
  }

  static constexpr int kWatchdogExitCode = 124;

  // A window on a test page; its title names it among the toplevels.
  platform::WindowOptions window_options(const std::string& label, const std::string& path,
                                         const std::string& title) const {
    platform::WindowOptions options;
    options.label = label;
    options.url = server_->url(path);
    options.title = title;
    options.inner_size = {800, 600};
    return options;
  }

  // Waits until the toplevel titled `title` is on screen and its page has loaded; null if
  // that does not happen in time.
  static GtkWindow* wait_for_loaded_window(const std::string& title) {
    GtkWindow* window = nullptr;
    bool loaded = wait_until([&] {
      window = find_toplevel(title);
      WebKitWebView* view = web_view_of(window);
      return view != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window)) && !webkit_web_view_is_loading(view) &&
             webkit_web_view_get_uri(view) != nullptr;
    });
    return loaded ? window : nullptr;
  }

  std::unique_ptr<LoopbackHttpServer> server_;
  std::unique_ptr<platform::Platform> platform_;
  guint watchdog_ = 0;
};

}  // namespace lomis::testing
