// Links of the "lomis" scheme on this desktop: a later start of the real program with links
// hands them to the running one, whose page hears them once per start and can ask for them.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "app_child_scenarios.h"
#include "child_process.h"
#include "gtk_test_support.h"
#include "local_app_settings.h"
#include "loopback_http_server.h"
#include "platform/gtk/gtk_platform.h"

namespace lomis::testing {
namespace {

using nlohmann::json;

// The page keeps every deep-link payload it hears, in order.
constexpr const char* kListeningPage = R"(<!doctype html><html><head><title>Links</title><script>
window.received = [];
window.__SHELL_INTERNALS__.invoke("plugin:event|listen", {
  event: "deep-link://new-url",
  target: { kind: "Any" },
  handler: window.__SHELL_INTERNALS__.transformCallback((event) => window.received.push(event.payload)),
}).then(() => { window.listening = true; });
</script></head><body>links</body></html>)";

constexpr const char* kGetCurrent = "return await window.__SHELL_INTERNALS__.invoke('plugin:deep-link|get_current');";

auto serve_listening_page() {
  return LoopbackHttpServer::start([](const HttpRequest& request) {
    if (request.path != "/") return HttpResponse{404, "text/plain", "not found"};
    return HttpResponse{200, "text/html; charset=utf-8", kListeningPage};
  });
}

struct ListeningPage {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;  // null when the program showed no page
};

// Inside the program's loop: its window once the page listens for links, or the wait is over.
ListeningPage wait_for_listening_page() {
  ListeningPage page;
  wait_until([&] {
    page.window = find_toplevel_of_type(GTK_TYPE_APPLICATION_WINDOW);
    page.view = web_view_of(page.window);
    return page.view != nullptr && !webkit_web_view_is_loading(page.view) &&
           evaluate(page.view, "return window.listening === true;") == "true";
  });
  return page;
}

// One later start of the program and what the running page should make of it.
struct LaterStart {
  const char* key;
  std::vector<std::string> links;
  const char* delivered;  // JSON: the payload of the one event, and get_current afterwards
};

const std::vector<LaterStart>& later_starts() {
  static const std::vector<LaterStart> starts = {
      {"two", {"lomis://open/a", "LOMIS://Open/B?x=1&y=2"}, R"(["lomis://open/a","lomis://Open/B?x=1&y=2"])"},
      // Nothing of the earlier delivery is kept.
      {"replacing", {"lomis://later"}, R"(["lomis://later"])"},
      // A scheme, but no URL: still one event, and the current links become empty, not null.
      {"invalid", {"lomis://[oops"}, "[]"},
  };
  return starts;
}

// Runs `command` and waits for it while the loop goes on; its exit status, or -1.
int start_and_wait(const std::vector<std::string>& command) {
  return run_program({.command = command,
                      .timeout = 30s,
                      .capture_output = false,
                      .while_waiting = [] { spin_for(20ms); }})
      .exit_code;
}

TEST(AppDeepLinks, EachLaterStartIsOneDeliveryThatReplacesTheCurrentLinks) {
  auto server = serve_listening_page();
  ASSERT_TRUE(server) << server.error().message;
  // The real program's application id: the real program started later meets this one on the
  // test's private bus.
  auto platform = platform::make_gtk_platform();
  std::map<std::string, std::string> report;

  struct Observer {
    platform::Platform* platform;
    std::map<std::string, std::string>* report;
  } observer{platform.get(), &report};
  g_idle_add(
      [](gpointer data) {
        auto& [platform, report] = *static_cast<Observer*>(data);
        auto [window, view] = wait_for_listening_page();
        if (view == nullptr) return G_SOURCE_REMOVE;
        (*report)["before"] = evaluate(view, kGetCurrent);
        size_t heard = 0;
        for (const LaterStart& start : later_starts()) {
          std::vector<std::string> command = {LOMIS_PROGRAM};
          command.insert(command.end(), start.links.begin(), start.links.end());
          (*report)[std::string(start.key) + "_status"] = std::to_string(start_and_wait(command));
          ++heard;
          wait_until([&] { return evaluate(view, "return window.received.length;") == std::to_string(heard); }, 10s);
          (*report)[std::string(start.key) + "_event"] =
              evaluate(view, "return window.received[" + std::to_string(heard - 1) + "] ?? null;");
          (*report)[std::string(start.key) + "_current"] = evaluate(view, kGetCurrent);
        }
        // A later start without links only brings the running program to the front.
        (*report)["plain_status"] = std::to_string(start_and_wait({LOMIS_PROGRAM}));
        // Late or repeated events would show here.
        spin_for(500ms);
        (*report)["events"] = evaluate(view, "return window.received.length;");
        std::string labels;
        for (const std::string& label : platform->window_labels()) labels += (labels.empty() ? "" : ",") + label;
        (*report)["labels"] = labels;
        gtk_window_close(window);
        return G_SOURCE_REMOVE;
      },
      &observer);

  std::string address = (*server)->url("/");
  EXPECT_EQ(run_app(*platform, [&] { return local_app_settings(address); }), 0);

  EXPECT_EQ(report["before"], "null");
  for (const LaterStart& start : later_starts()) {
    SCOPED_TRACE(start.key);
    std::string key = start.key;
    // The later start hands its links over and ends by itself, successfully.
    EXPECT_EQ(report[key + "_status"], "0");
    EXPECT_EQ(json::parse(report[key + "_event"], nullptr, false), json::parse(start.delivered)) << report[key + "_event"];
    EXPECT_EQ(json::parse(report[key + "_current"], nullptr, false), json::parse(start.delivered))
        << report[key + "_current"];
  }
  EXPECT_EQ(report["plain_status"], "0");
  EXPECT_EQ(report["events"], std::to_string(later_starts().size()));
  // No start opened a window of its own.
  EXPECT_EQ(report["labels"], "main");
}

TEST(AppDeepLinks, AFirstStartWithALinkKeepsItForThePage) {
  ChildResult child = run_program({.command = {"/proc/self/exe", "--child", "first-start-with-a-link",
                                               "--not-a-link", "lomis://first/start?x=1"},
                                   .timeout = 90s});
  ASSERT_FALSE(child.timed_out) << "the first start did not end";
  EXPECT_EQ(child.exit_code, 0) << child.errors;
  std::string current;
  std::istringstream lines(child.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("current=")) current = line.substr(std::string("current=").size());
  }
  EXPECT_EQ(json::parse(current, nullptr, false), json::parse(R"(["lomis://first/start?x=1"])")) << child.output;
}

}  // namespace

// A first start with a link: the link arrives after launch, so the page that loads later
// finds it through get_current. The test above starts it with the link among the arguments.
int first_start_with_a_link() {
  auto server = serve_listening_page();
  if (!server) return 10;
  auto platform = platform::make_gtk_platform({.application_id = "com.lomis.desktop.e2e.first"});
  std::string current;
  g_idle_add(
      [](gpointer data) {
        auto [window, view] = wait_for_listening_page();
        if (view == nullptr) return G_SOURCE_REMOVE;
        wait_until([&] { return evaluate(view, kGetCurrent) != "null"; }, 10s);
        *static_cast<std::string*>(data) = evaluate(view, kGetCurrent);
        gtk_window_close(window);
        return G_SOURCE_REMOVE;
      },
      &current);
  std::string address = (*server)->url("/");
  int code = run_app(*platform, [&] { return local_app_settings(address); });
  std::printf("current=%s\n", current.c_str());
  return code;
}

}  // namespace lomis::testing
