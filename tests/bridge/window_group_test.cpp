// The window and web view groups through the real call path on the headless platform:
// which window a command acts on, the records the page gets, the maximize toggle's rules,
// and the commands the groups leave to the bridge's not-found answer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "group_call_fixture.h"

namespace lomis {
namespace {

using platform::Monitor;
using platform::Position;
using platform::Size;

// Fixture for the window and web view group tests. Its setup opens a second window, "other", after
// the base setup, so each test has two windows: "main" and then "other". Tests use "other" to tell
// a window named by a label apart from the window that made the call.
class WindowGroupTest : public test_support::GroupCallTest {
 protected:
  void SetUp() override {
    GroupCallTest::SetUp();
    open_window("other");
  }

  // Plays cmd as if it were sent from the named web view and returns the answer's value. The
  // default caller "main" means that a call without a label acts on "main".
  OrderedJson ok(const std::string& cmd, const OrderedJson& body = OrderedJson::object(),
                 const std::string& webview = "main") {
    return value_of(call(cmd, body, webview));
  }
};

// A missing label and a null label both resolve to the calling window. A string label picks that
// window instead, whoever the caller is.
TEST_F(WindowGroupTest, ALabelNamesAnotherWindowAndNoLabelTheCaller) {
  platform_.set_title("main", "Inbox");
  platform_.set_title("other", "Calendar");
  EXPECT_EQ(ok("plugin:window|title"), "Inbox");
  EXPECT_EQ(ok("plugin:window|title", {{"label", nullptr}}), "Inbox");
  EXPECT_EQ(ok("plugin:window|title", {{"label", "other"}}), "Calendar");
  // With no label, the window of the calling web view is used; here the caller is "other", so the
  // answer is "Calendar".
  EXPECT_EQ(ok("plugin:window|title", OrderedJson::object(), "other"), "Calendar");
  // A label of the wrong type is refused as an argument error before any lookup. The message names
  // the bare command "title", without its group prefix.
  EXPECT_EQ(error_of(call("plugin:window|title", OrderedJson{{"label", 7}})),
            "invalid args `label` for command `title`: invalid type: integer `7`, expected a string");
}

// Every listed window command answers "window not found" for an unknown label, and the web view
// commands answer "webview not found".
TEST_F(WindowGroupTest, AnUnknownLabelIsAnsweredWindowOrWebviewNotFound) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plugin:window|title", "window not found"},
      {"plugin:window|theme", "window not found"},
      {"plugin:window|scale_factor", "window not found"},
      {"plugin:window|inner_position", "window not found"},
      {"plugin:window|outer_size", "window not found"},
      {"plugin:window|is_maximized", "window not found"},
      {"plugin:window|is_always_on_top", "window not found"},
      {"plugin:window|current_monitor", "window not found"},
      {"plugin:window|internal_toggle_maximize", "window not found"},
      {"plugin:webview|webview_position", "webview not found"},
      {"plugin:webview|webview_size", "webview not found"},
  };
  for (const auto& [cmd, text] : cases) {
    EXPECT_EQ(error_of(call(cmd, OrderedJson{{"label", "nowhere"}})), text) << cmd;
  }
  // set_fullscreen also needs a value. Given a valid one, the unknown label still ends in the
  // lookup error.
  EXPECT_EQ(error_of(call("plugin:window|set_fullscreen", OrderedJson{{"label", "nowhere"}, {"value", true}})),
            "window not found");
}

// Fractional geometry is answered rounded to the nearest whole pixel, not truncated. For example,
// -20.6 becomes -21 and 1199.7 becomes 1200, while 100.4 becomes 100.
TEST_F(WindowGroupTest, PositionsAndSizesAreWholePhysicalPixels) {
  platform::HeadlessWindow& other = *platform_.mutable_window("other");
  other.geometry = platform::WindowGeometry{
      .inner_position = {100.4, -20.6},
      .outer_position = {90, -52},
      .inner_size = {1600.2, 1199.7},
      .outer_size = {1620, 1262},
      .scale_factor = 2,
  };
  other.webview_position = {0, 0};
  // Each case targets "other", so only the geometry set above can satisfy the expected texts.
  auto with_label = [](const char* cmd) { return std::pair(std::string("plugin:") + cmd, OrderedJson{{"label", "other"}}); };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"window|inner_position", R"({"x":100,"y":-21})"},
      {"window|outer_position", R"({"x":90,"y":-52})"},
      {"window|inner_size", R"({"width":1600,"height":1200})"},
      {"window|outer_size", R"({"width":1620,"height":1262})"},
      {"window|scale_factor", "2.0"},
      {"webview|webview_position", R"({"x":0,"y":0})"},
      {"webview|webview_size", R"({"width":1600,"height":1200})"},
  };
  for (const auto& [cmd, expected] : cases) {
    auto [name, body] = with_label(cmd);
    // Comparing the dumped text also checks key order, and that sizes print as integers while
    // scale_factor prints as "2.0". webview_size matches the rounded inner size, 1600 by 1200.
    EXPECT_EQ(ok(name, body).dump(), expected) << cmd;
  }
}

// The monitor record's key order is name, size, position, workArea, scaleFactor. A monitor without
// a name gives null, and an integer scale factor still prints as 1.0.
TEST_F(WindowGroupTest, MonitorRecordsAndTheMonitorAtAPoint) {
  platform_.monitor_list = {
      Monitor{.name = "DP-1", .position = {0, 0}, .size = {2560, 1440}, .work_area_position = {0, 32},
              .work_area_size = {2560, 1408}, .scale_factor = 1},
      Monitor{.name = std::nullopt, .position = {2560, 0}, .size = {3840, 2160}, .work_area_position = {2560, 0},
              .work_area_size = {3840, 2160}, .scale_factor = 1.5},
  };
  const std::string first =
      R"({"name":"DP-1","size":{"width":2560,"height":1440},"position":{"x":0,"y":0},)"
      R"("workArea":{"position":{"x":0,"y":32},"size":{"width":2560,"height":1408}},"scaleFactor":1.0})";
  const std::string second =
      R"({"name":null,"size":{"width":3840,"height":2160},"position":{"x":2560,"y":0},)"
      R"("workArea":{"position":{"x":2560,"y":0},"size":{"width":3840,"height":2160}},"scaleFactor":1.5})";

  EXPECT_EQ(ok("plugin:window|available_monitors").dump(), "[" + first + "," + second + "]");
  // primary_monitor is null until the platform names a primary index; index 1 then picks the
  // second record.
  EXPECT_EQ(ok("plugin:window|primary_monitor"), nullptr);
  platform_.primary_monitor_index = 1;
  EXPECT_EQ(ok("plugin:window|primary_monitor").dump(), second);
  // current_monitor is null until the calling window "main" is mapped to a monitor.
  EXPECT_EQ(ok("plugin:window|current_monitor"), nullptr);
  platform_.monitor_of_window["main"] = 0;
  EXPECT_EQ(ok("plugin:window|current_monitor").dump(), first);

  // The right and bottom edges belong to the next monitor.
  const std::vector<std::pair<Position, OrderedJson>> points = {
      {{0, 0}, OrderedJson::parse(first)},
      {{2559.5, 1439}, OrderedJson::parse(first)},
      {{2560, 0}, OrderedJson::parse(second)},
      {{100, 1440}, nullptr},
      {{-1, 5}, nullptr},
  };
  // A monitor holds its left and top edges but not its right and bottom ones. So x 2559.5 is still
  // on the first monitor, while x 2560 is on the second. y 1440 lies below the first monitor,
  // where no monitor is, so it gives null, as does the negative x.
  for (const auto& [point, expected] : points) {
    EXPECT_EQ(ok("plugin:window|monitor_from_point", {{"x", point.x}, {"y", point.y}}), expected)
        << point.x << "," << point.y;
  }
  // A missing coordinate is an argument error that names the key, here y.
  EXPECT_EQ(error_of(call("plugin:window|monitor_from_point", OrderedJson{{"x", 1}})),
            "invalid args `y` for command `monitor_from_point`: command monitor_from_point missing required key y");
}

TEST_F(WindowGroupTest, TheCursorPositionKeepsItsFraction) {
  // With no pointer position set on the platform, the command answers this error text instead of a
  // value.
  EXPECT_EQ(error_of(call("plugin:window|cursor_position", OrderedJson::object())),
            "the pointer position cannot be told on this desktop");
  platform_.cursor = Position{10.5, -3.25};
  // Fractional coordinates are kept as they are, unlike window positions, which are rounded.
  EXPECT_EQ(ok("plugin:window|cursor_position").dump(), R"({"x":10.5,"y":-3.25})");
}

TEST_F(WindowGroupTest, EachStateQueryReadsItsOwnState) {
  using States = platform::WindowStates;
  struct Case {
    const char* command;
    // A pointer to member picks the WindowStates flag that a query should report, so one loop
    // covers all ten queries.
    bool States::*field;
  };
  const std::vector<Case> cases = {
      {"is_fullscreen", &States::fullscreen},   {"is_minimized", &States::minimized},
      {"is_decorated", &States::decorated},     {"is_resizable", &States::resizable},
      {"is_maximizable", &States::maximizable}, {"is_minimizable", &States::minimizable},
      {"is_closable", &States::closable},       {"is_visible", &States::visible},
      {"is_enabled", &States::enabled},         {"is_always_on_top", &States::always_on_top},
  };
  for (const Case& probe : cases) {
    // Every state but the probed one is the opposite, so a query reading the wrong one fails.
    States states;
    // The probed flag alone is true, so the query must answer true.
    for (const Case& other : cases) states.*other.field = false;
    states.*probe.field = true;
    platform_.mutable_window("other")->states = states;
    EXPECT_EQ(ok(std::string("plugin:window|") + probe.command, {{"label", "other"}}), true) << probe.command;
    // Now the pattern is inverted: the probed flag alone is false, and the query must answer
    // false.
    for (const Case& other : cases) states.*other.field = true;
    states.*probe.field = false;
    platform_.mutable_window("other")->states = states;
    EXPECT_EQ(ok(std::string("plugin:window|") + probe.command, {{"label", "other"}}), false) << probe.command;
  }

  platform_.focus("other");
  // Focus belongs to "other", so the caller "main" reports not focused.
  EXPECT_EQ(ok("plugin:window|is_focused"), false);
  EXPECT_EQ(ok("plugin:window|is_focused", {{"label", "other"}}), true);
  // Maximizing "other" must leave "main" unmaximized, which shows that is_maximized reads the
  // labelled window.
  platform_.toggle_maximize("other");
  EXPECT_EQ(ok("plugin:window|is_maximized", {{"label", "other"}}), true);
  EXPECT_EQ(ok("plugin:window|is_maximized"), false);
}

TEST_F(WindowGroupTest, ToggleMaximizeActsOnlyOnResizableMaximizableWindows) {
  struct Case {
    bool resizable;
    bool maximizable;
    bool toggles;
  };
  // Each case is resizable, maximizable, and whether the toggle acts. Only the first, with both
  // flags true, maximizes.
  const std::vector<Case> cases = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
  for (const Case& c : cases) {
    platform::HeadlessWindow& window = *platform_.mutable_window("main");
    window.states.resizable = c.resizable;
    window.states.maximizable = c.maximizable;
    // Resets maximized so that each case starts from a restored window.
    window.maximized = false;
    EXPECT_EQ(ok("plugin:window|internal_toggle_maximize"), nullptr);
    EXPECT_EQ(window.maximized, c.toggles) << c.resizable << c.maximizable;
    // The second toggle restores the maximized window; in the other cases it stays a no-op, so
    // maximized stays false either way.
    EXPECT_EQ(ok("plugin:window|internal_toggle_maximize"), nullptr);
    EXPECT_FALSE(window.maximized) << "a second toggle restores the window";
  }
}

TEST_F(WindowGroupTest, SetFullscreenTakesAValueAndActsOnTheNamedWindow) {
  // Only the labelled window changes, and is_fullscreen then reads the new state back.
  EXPECT_EQ(ok("plugin:window|set_fullscreen", {{"label", "other"}, {"value", true}}), nullptr);
  EXPECT_TRUE(platform_.window("other")->states.fullscreen);
  EXPECT_FALSE(platform_.window("main")->states.fullscreen);
  EXPECT_EQ(ok("plugin:window|is_fullscreen", {{"label", "other"}}), true);
  EXPECT_EQ(ok("plugin:window|set_fullscreen", {{"label", "other"}, {"value", false}}), nullptr);
  EXPECT_FALSE(platform_.window("other")->states.fullscreen);
  // Without a value, the call is an argument error that names the missing key.
  EXPECT_EQ(error_of(call("plugin:window|set_fullscreen", OrderedJson::object())),
            "invalid args `value` for command `set_fullscreen`: command set_fullscreen missing required key value");
}

TEST_F(WindowGroupTest, ThemeFollowsTheDesktop) {
  // The theme is the desktop's, so switching the platform to dark changes the answer for "other"
  // as well.
  EXPECT_EQ(ok("plugin:window|theme"), "light");
  platform_.dark = true;
  EXPECT_EQ(ok("plugin:window|theme", {{"label", "other"}}), "dark");
}

TEST_F(WindowGroupTest, AllWindowsAndAllWebviewsInCreationOrder) {
  // Windows are listed in creation order. Each web view record pairs its window's label with its
  // own.
  EXPECT_EQ(ok("plugin:window|get_all_windows"), (OrderedJson{"main", "other"}));
  EXPECT_EQ(ok("plugin:webview|get_all_webviews").dump(),
            R"([{"window_label":"main","label":"main"},{"window_label":"other","label":"other"}])");
  platform_.close_window("main");
  // The call is made from "other", since "main" is closed and has left the list.
  EXPECT_EQ(ok("plugin:window|get_all_windows", OrderedJson::object(), "other"), (OrderedJson{"other"}));
}

TEST_F(WindowGroupTest, CommandsTheGroupsDoNotServeAreNotFound) {
  // Commands the groups do not handle are answered "Command <name> not found", using the bare
  // name.
  EXPECT_EQ(error_of(call("plugin:window|activity_name", OrderedJson::object())), "Command activity_name not found");
  EXPECT_EQ(error_of(call("plugin:window|scene_identifier", OrderedJson::object())),
            "Command scene_identifier not found");
  EXPECT_EQ(error_of(call("plugin:webview|internal_toggle_devtools", OrderedJson::object())),
            "Command internal_toggle_devtools not found");
  // Commands the permissions refuse are answered "not allowed by ACL", with the full
  // "plugin:group|name".
  EXPECT_EQ(error_of(call("plugin:window|start_dragging", OrderedJson::object())),
            "Command plugin:window|start_dragging not allowed by ACL");
  EXPECT_EQ(error_of(call("plugin:webview|print", OrderedJson::object())),
            "Command plugin:webview|print not allowed by ACL");
}

TEST_F(WindowGroupTest, TheGroupsPageScriptsFollowThePathAndEventGroupsInOrder) {
  std::vector<std::string> names = app_->group_names();
  // Gives the position of a group name in registration order. An absent name gives names.size().
  auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_EQ(at("window"), at("event") + 1);
  EXPECT_EQ(at("webview"), at("window") + 1);
  // The window script must carry the drag-region attribute, and the web view script must carry the
  // print command.
  EXPECT_NE(app_->group("window")->page_script.find("data-shell-drag-region"), std::string::npos);
  EXPECT_NE(app_->group("webview")->page_script.find("plugin:webview|print"), std::string::npos);
}

}  // namespace
}  // namespace lomis
