// End-to-end tests of the whole program on the GTK backend, and the sessions they start as
// child processes (each with its own desktop preferences).

#include <cstdio>
#include <map>
#include <string>

#include "app/run.h"
#include "app_child_scenarios.h"
#include "child_process.h"
#include "gtk_test_support.h"
#include "local_app_settings.h"
#include "loopback_http_server.h"
#include "platform/gtk/gtk_platform.h"

namespace lomis::testing {
namespace {

const char* kPage = "<!doctype html><html><head><title>LOMIS</title></head><body>app</body></html>";

}  // namespace

// Runs the program against a loopback copy of the web application, reports what the first
// window looks like as key=value lines, then closes it as the user would.
int report_first_window() {
  auto server = LoopbackHttpServer::start([](const HttpRequest& request) {
    if (request.path != "/") return HttpResponse{404, "text/plain", "not found"};
    return HttpResponse{200, "text/html; charset=utf-8", kPage};
  });
  if (!server) return 10;
  auto platform = platform::make_gtk_platform();
  std::map<std::string, std::string> report;

  struct Observer {
    platform::Platform* platform;
    std::map<std::string, std::string>* report;
  } observer{platform.get(), &report};
  // Runs inside the program's loop once it has started; the program itself knows nothing of it.
  g_idle_add(
      [](gpointer data) {
        auto& [platform, report] = *static_cast<Observer*>(data);
        GtkWindow* window = nullptr;
        wait_until([&] {
          window = find_toplevel_of_type(GTK_TYPE_APPLICATION_WINDOW);
          WebKitWebView* view = web_view_of(window);
          return view != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window)) && !webkit_web_view_is_loading(view);
        });
        if (window == nullptr) return G_SOURCE_REMOVE;
        wait_until([&] { return platform->is_maximized("main") == true; }, 5s);
        // The first frames may still show the theme's colours.
        spin_for(500ms);

        std::string labels;
        for (const std::string& label : platform->window_labels()) labels += (labels.empty() ? "" : ",") + label;
        (*report)["labels"] = labels;
        (*report)["toplevels"] = std::to_string(count_toplevels(GTK_TYPE_APPLICATION_WINDOW));
        (*report)["maximized"] = platform->is_maximized("main").value_or(false) ? "yes" : "no";
        auto minimum = platform->min_inner_size("main").value_or(platform::Size{});
        (*report)["min_inner_size"] = std::to_string(static_cast<int>(minimum.width)) + "x" +
                                      std::to_string(static_cast<int>(minimum.height));
        int request_width = 0;
        int request_height = 0;
        gtk_widget_get_size_request(GTK_WIDGET(web_view_of(window)), &request_width, &request_height);
        (*report)["web_view_size_request"] = std::to_string(request_width) + "x" + std::to_string(request_height);
        // The window manager's limit covers the header bar and the window's frame as well.
        auto geometry = x11_geometry(window).value_or(X11Geometry{});
        int header = gtk_widget_get_height(gtk_window_get_titlebar(window));
        (*report)["wm_min_width"] = std::to_string(geometry.min_width);
        (*report)["wm_min_height_below_header"] = std::to_string(geometry.min_height - header);
        (*report)["titlebar"] = to_string(titlebar_pixel(window).value_or(Rgb{-1, -1, -1}));
        (*report)["url"] = platform->current_url("main").value_or("");
        gtk_window_close(window);
        return G_SOURCE_REMOVE;
      },
      &observer);

  std::string address = (*server)->url("/");
  int code = run_app(*platform, [&] { return local_app_settings(address); });

  if (auto page = (*server)->first_request("/")) report["user_agent"] = page->headers["user-agent"];
  report["server_url"] = address;
  for (const auto& [key, value] : report) std::printf("%s=%s\n", key.c_str(), value.c_str());
  return code;
}

}  // namespace lomis::testing

namespace {

constexpr lomis::testing::ChildScenario kChildScenarios[] = {
    {"report-first-window", lomis::testing::report_first_window},
    {"first-start-with-a-link", lomis::testing::first_start_with_a_link},
    {"exit-with-three-from-the-page", lomis::testing::exit_with_three_from_the_page},
    {"restart-from-the-page", lomis::testing::restart_from_the_page},
};

}  // namespace

int main(int argc, char** argv) { return lomis::testing::child_or_tests_main(argc, argv, kChildScenarios); }
