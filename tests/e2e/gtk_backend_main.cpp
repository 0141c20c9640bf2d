// The GTK backend's end-to-end tests, and the child processes some of them start.

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "child_process.h"
#include "gtk_test_support.h"
#include "loopback_http_server.h"
#include "platform/gtk/gtk_platform.h"

namespace {

using namespace lomis;
using namespace lomis::testing;

// Prints whether the desktop asks for a dark interface and how long the answer took.
int report_dark_preference() {
  auto platform = platform::make_gtk_platform();
  return platform->run([&] {
    auto start = std::chrono::steady_clock::now();
    bool dark = platform->interface_style_is_dark();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("dark=%d elapsed_ms=%lld\n", dark ? 1 : 0, static_cast<long long>(elapsed.count()));
    std::fflush(stdout);
    platform->request_exit(0);
  });
}

// A whole ordinary session: a window loads a page and is closed by the user. The parent
// checks that nothing was written to the error stream.
int open_page_and_close() {
  auto server = LoopbackHttpServer::start([](const HttpRequest&) {
    return HttpResponse{200, "text/html; charset=utf-8", "<!doctype html><title>quiet</title><p>quiet"};
  });
  if (!server) return 10;
  auto platform = platform::make_gtk_platform();
  return platform->run([&] {
    platform::WindowOptions options;
    options.label = "main";
    options.url = (*server)->url("/");
    options.title = "quiet";
    options.title_hidden = true;
    if (!platform->create_window(options)) {
      platform->request_exit(11);
      return;
    }
    platform->set_titlebar_transparent("main");
    platform->set_background_color("main", {0.5, 0.5, 0.5, 1});
    GtkWindow* window = find_toplevel("quiet");
    WebKitWebView* view = web_view_of(window);
    if (!wait_until([&] { return view != nullptr && !webkit_web_view_is_loading(view); })) {
      platform->request_exit(12);
      return;
    }
    spin_for(500ms);
    gtk_window_close(window);
  });
}

// Prints the renderer choice WebKit will see once the backend exists.
int report_dmabuf_setting() {
  auto platform = platform::make_gtk_platform();
  const char* value = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  std::printf("%s\n", value != nullptr ? value : "(unset)");
  return 0;
}

// Starts the loop with no display to open.
int run_without_display() {
  auto platform = platform::make_gtk_platform();
  bool ready = false;
  int code = platform->run([&] { ready = true; });
  return ready ? 20 : code;
}

constexpr ChildScenario kChildScenarios[] = {
    {"dark-preference", report_dark_preference},
    {"dmabuf-setting", report_dmabuf_setting},
    {"open-page-and-close", open_page_and_close},
    {"run-without-display", run_without_display},
};

}  // namespace

int main(int argc, char** argv) { return child_or_tests_main(argc, argv, kChildScenarios); }
