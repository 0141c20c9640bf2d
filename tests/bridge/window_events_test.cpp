// Window events as pages hear them: names, payloads, which listeners receive them, the
// close rule, and what a destroyed window leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bridge/bridge_state.h"
#include "bridge/event_protocol.h"
#include "group_call_fixture.h"

namespace lomis {
namespace {

using namespace std::chrono_literals;
using platform::WindowEvent;
using platform::WindowEventKind;

// Opens a second window, "other", so that events can be checked between two pages.
class WindowEventsTest : public test_support::GroupCallTest {
 protected:
  void SetUp() override {
    GroupCallTest::SetUp();
    open_window("other");
  }

  // Registers a listener in `webview`'s page and returns its event id.
  uint32_t listen(const std::string& webview, const std::string& event, const OrderedJson& target) {
    // A failed listen call gives id 0, so the delivery checks below then look for listener 0.
    OrderedJson id = value_of(call("plugin:event|listen", OrderedJson{{"event", event}, {"target", target}, {"handler", 9}}, webview));
    return id.is_number() ? id.get<uint32_t>() : 0;
  }

  // Whether `webview`'s page has been handed exactly this event for exactly these listeners.
  bool delivered(const std::string& webview, const std::string& event, const OrderedJson& payload,
                 const std::vector<uint32_t>& ids) {
    // Drains first so that queued deliveries have run, then looks for the exact script the bridge
    // builds. Payload text and listener ids must therefore match exactly.
    drain();
    std::string expected = event_delivery_script(event, to_json_text(payload), ids);
    std::vector<std::string> scripts = platform_.evaluated_scripts(webview);
    return std::find(scripts.begin(), scripts.end(), expected) != scripts.end();
  }

  // Whether `webview`'s page has been handed `event` at all.
  bool heard(const std::string& webview, const std::string& event) {
    drain();
    // A looser match than delivered: the event name appears as JSON text, either after "event": or
    // followed by a comma, in a script carrying the listener-function marker.
    std::string needle = to_json_text(OrderedJson(event));
    for (const std::string& script : platform_.evaluated_scripts(webview)) {
      if (script.find("\"event\":" + needle) != std::string::npos || script.find(needle + ",") != std::string::npos) {
        if (script.find("__internal_unstable_listeners_function_id__") != std::string::npos) return true;
      }
    }
    return false;
  }

  // The predicate is never true, so this always waits the full 20ms and lets pending platform work
  // run.
  void drain() { platform_.wait_until([] { return false; }, 20ms); }

  static OrderedJson window_target(const std::string& label) { return {{"kind", "Window"}, {"label", label}}; }
  static OrderedJson any_target() { return {{"kind", "Any"}}; }
};

TEST_F(WindowEventsTest, EachEventHasItsNameAndPayload) {
  struct Case {
    WindowEvent event;
    const char* name;
    OrderedJson payload;
  };
  // Resize and move payloads are rounded to integers (719.6 becomes 720, -10.2 becomes -10, 30.7
  // becomes 31). Drag positions and the scale factor stay floating point, and the theme payload is
  // a bare string.
  const std::vector<Case> cases = {
      {{.kind = WindowEventKind::resized, .label = "main", .size = {1280.4, 719.6}},
       "shell://resize", {{"width", 1280}, {"height", 720}}},
      {{.kind = WindowEventKind::moved, .label = "main", .position = {-10.2, 30.7}},
       "shell://move", {{"x", -10}, {"y", 31}}},
      {{.kind = WindowEventKind::focused, .label = "main"}, "shell://focus", nullptr},
      {{.kind = WindowEventKind::blurred, .label = "main"}, "shell://blur", nullptr},
      {{.kind = WindowEventKind::scale_changed, .label = "main", .size = {2560, 1440}, .scale_factor = 2},
       "shell://scale-change", {{"scaleFactor", 2.0}, {"size", {{"width", 2560}, {"height", 1440}}}}},
      {{.kind = WindowEventKind::theme_changed, .label = "main", .dark = true}, "shell://theme-changed", "dark"},
      {{.kind = WindowEventKind::theme_changed, .label = "main", .dark = false}, "shell://theme-changed", "light"},
      {{.kind = WindowEventKind::file_drag_entered, .label = "main", .position = {5.5, 6}, .paths = {"/tmp/a b.txt"}},
       "shell://drag-enter", {{"paths", {"/tmp/a b.txt"}}, {"position", {{"x", 5.5}, {"y", 6.0}}}}},
      {{.kind = WindowEventKind::file_drag_over, .label = "main", .position = {7, 8}},
       "shell://drag-over", {{"position", {{"x", 7.0}, {"y", 8.0}}}}},
      {{.kind = WindowEventKind::file_dropped, .label = "main", .position = {1, 2}, .paths = {"/x", "/y"}},
       "shell://drag-drop", {{"paths", {"/x", "/y"}}, {"position", {{"x", 1.0}, {"y", 2.0}}}}},
      {{.kind = WindowEventKind::file_drag_left, .label = "main"}, "shell://drag-leave", nullptr},
  };
  for (const Case& c : cases) {
    uint32_t id = listen("main", c.name, window_target("main"));
    platform_.play_window_event(c.event);
    EXPECT_TRUE(delivered("main", c.name, c.payload, {id})) << c.name << " " << c.payload.dump();
    // Unlistening after each case keeps listeners from piling up under the same name.
    call("plugin:event|unlisten", OrderedJson{{"event", c.name}, {"eventId", id}});
  }
}

TEST_F(WindowEventsTest, AWindowsEventReachesItsOwnAndAnyListenersOnly) {
  // A window's event reaches Window and WebviewWindow targets carrying its label, and Any targets.
  // It does not reach another label, AnyLabel or App.
  const std::vector<std::pair<OrderedJson, bool>> targets = {
      {window_target("main"), true},
      {OrderedJson{{"kind", "WebviewWindow"}, {"label", "main"}}, true},
      {any_target(), true},
      {window_target("other"), false},
      {OrderedJson{{"kind", "AnyLabel"}, {"label", "main"}}, false},
      {OrderedJson{{"kind", "App"}}, false},
  };
  for (const auto& [target, receives] : targets) {
    uint32_t id = listen("other", "shell://focus", target);
    platform_.play_window_event({.kind = WindowEventKind::focused, .label = "main"});
    EXPECT_EQ(delivered("other", "shell://focus", nullptr, {id}), receives) << target.dump();
    call("plugin:event|unlisten", OrderedJson{{"event", "shell://focus"}, {"eventId", id}}, "other");
  }
}

TEST_F(WindowEventsTest, CreationEventsReachEveryListenerOfTheirName) {
  // Neither listener targets "third", yet both are expected to receive its creation.
  uint32_t window_id = listen("main", "shell://window-created", window_target("other"));
  uint32_t webview_id = listen("other", "shell://webview-created", OrderedJson{{"kind", "App"}});
  open_window("third");
  EXPECT_TRUE(delivered("main", "shell://window-created", {{"label", "third"}}, {window_id}));
  EXPECT_TRUE(delivered("other", "shell://webview-created", {{"label", "third"}}, {webview_id}));
}

TEST_F(WindowEventsTest, AListenerForItsOwnCloseRequestKeepsTheWindowOpen) {
  uint32_t id = listen("main", "shell://close-requested", window_target("main"));
  // The call returns true here even though the window stays open.
  EXPECT_TRUE(platform_.request_close("main"));
  EXPECT_TRUE(platform_.has_window("main"));
  EXPECT_TRUE(delivered("main", "shell://close-requested", nullptr, {id}));

  // Once the page stops listening, the next request closes the window.
  call("plugin:event|unlisten", OrderedJson{{"event", "shell://close-requested"}, {"eventId", id}});
  EXPECT_TRUE(platform_.request_close("main"));
  EXPECT_FALSE(platform_.has_window("main"));
}

TEST_F(WindowEventsTest, OnlyListenersNamingTheWindowKeepItOpen) {
  // "main" in a target stands for the window being closed; hears: whether the listener
  // receives the close request, which is emitted whether or not the window closes.
  struct Case {
    std::string listening_page;
    OrderedJson target;
    bool keeps_open;
    bool hears;
  };
  const std::vector<Case> cases = {
      {"other", OrderedJson{{"kind", "WebviewWindow"}, {"label", "main"}}, true, true},
      {"other", window_target("main"), true, true},
      {"other", any_target(), false, true},
      {"other", OrderedJson{{"kind", "AnyLabel"}, {"label", "main"}}, false, false},
      {"main", window_target("other"), false, false},
  };
  // Numbers the windows closing-1, closing-2 and so on, so each case closes a label no earlier
  // case used.
  int round = 0;
  for (const Case& c : cases) {
    // A fresh window per case, since the ones that close are gone.
    std::string label = "closing-" + std::to_string(++round);
    open_window(label);
    OrderedJson target = c.target;
    // Points a target that names "main" at this round's window.
    if (target.contains("label") && target["label"] == "main") target["label"] = label;
    std::string page = c.listening_page == "main" ? label : c.listening_page;
    uint32_t id = listen(page, "shell://close-requested", target);
    // An Any listener hears the request without keeping the window open, and an AnyLabel listener
    // does neither.
    platform_.request_close(label);
    EXPECT_EQ(platform_.has_window(label), c.keeps_open) << c.target.dump();
    EXPECT_EQ(delivered(page, "shell://close-requested", nullptr, {id}), c.hears) << c.target.dump();
    call("plugin:event|unlisten", OrderedJson{{"event", "shell://close-requested"}, {"eventId", id}}, page);
  }
}

TEST_F(WindowEventsTest, ADestroyedWindowIsAnnouncedAndItsListenersForgotten) {
  uint32_t id = listen("main", "shell://destroyed", window_target("other"));
  listen("other", "shell://resize", any_target());
  platform_.close_window("other");
  EXPECT_TRUE(delivered("main", "shell://destroyed", nullptr, {id}));
  // The resize listener belonged to the destroyed page, so no receivers remain for that name.
  EXPECT_TRUE(app_->bridge().events().receivers("shell://resize", nullptr).empty());

  // A later window of the same label starts with no listeners of the old page.
  open_window("other");
  platform_.play_window_event({.kind = WindowEventKind::resized, .label = "other", .size = {1, 1}});
  // The new page registered nothing, so no listener script for resize is evaluated in it.
  EXPECT_FALSE(heard("other", "shell://resize"));
}

}  // namespace
}  // namespace lomis
