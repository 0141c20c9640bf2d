/*
 * Checks the menu commands that open windows. new_tab and new_window each take the next number
 * from the shared WINDOW_COUNTER and label the window "window-N". A new tab opens on the focused
 * window's page, or on the start page when that page cannot be used, and joins the target window's
 * tab group focused. The headless platform's injected failures (creation errors, failed focus and
 * URL reads, windows with no native window) show which paths fall back, and its effect log shows
 * that a failed creation changes nothing. Any other id is ignored.
 */
#include "app/menu_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_app.h"

namespace lomis {
namespace {

using platform::HeadlessPlatform;

// Expected page when no focused page can be used; kDeepPage carries a path, query and fragment to
// show that they survive the copy.
constexpr const char* kStartPage = "http://127.0.0.1:8123/";
constexpr const char* kDeepPage = "http://127.0.0.1:8123/projects/7?tab=2#notes";

// The program's listener on the headless platform, with the first window open.
struct MenuFixture {
  HeadlessPlatform platform;
  AppHandle app;

  // Builds the app with the shell defaults plus handle_menu_event as the menu listener, then opens
  // "main" at the default address; the throw stops a test whose setup failed.
  MenuFixture()
      : app(testing::build_test_app(platform, std::move(AppBuilder::with_shell_defaults().on_menu_event(handle_menu_event)))) {
    if (!build_window(app, "main", PageAddress::default_address(), true)) throw std::runtime_error("no main window");
  }
  // Emits the id as the platform does when that item is chosen.
  void choose(const std::string& id) { app.emit_menu_event(MenuEvent{id}); }
};

TEST(WindowLabel, IsWindowAndTheNumberInDecimal) {
  EXPECT_EQ(window_label(1), "window-1");
  EXPECT_EQ(window_label(10), "window-10");
  // 4294967295 is the largest 32-bit unsigned value, printed in full.
  EXPECT_EQ(window_label(4294967295u), "window-4294967295");
}

TEST(MenuCommands, NewWindowAndNewTabTakeTheNextNumbersAndAFailureLeavesAGap) {
  MenuFixture fixture;
  // WINDOW_COUNTER is global and advanced by other tests, so numbers are taken relative to its
  // value here; it holds the number the next window will take.
  const uint32_t first = WINDOW_COUNTER.load();

  fixture.choose("new_tab");
  fixture.choose("new_window");
  // The third command fails, so window_label(first + 2) never appears, yet its number is spent:
  // four commands advance the counter by four.
  fixture.platform.create_window_error = "the display went away";
  fixture.choose("new_tab");
  fixture.platform.create_window_error.reset();
  fixture.choose("new_window");

  EXPECT_EQ(fixture.platform.window_labels(),
            (std::vector<std::string>{"main", window_label(first), window_label(first + 1), window_label(first + 3)}));
  EXPECT_EQ(WINDOW_COUNTER.load(), first + 4);
  for (const std::string& label : fixture.platform.window_labels()) {
    if (label == "main") continue;
    // Every window opened by the commands is shown not maximized.
    EXPECT_FALSE(fixture.platform.window(label)->options.maximized) << label;
  }
}

TEST(MenuCommands, ANewTabOpensTheFocusedPageElseTheWebApplication) {
  struct Case {
    const char* name;
    bool focus_main;
    bool focus_query_fails;
    bool url_read_fails;
    const char* opened;
  };
  const Case cases[] = {
      {"focused window's page with query and fragment", true, false, false, kDeepPage},
      {"no focused window", false, false, false, kStartPage},
      {"focus query fails: not focused", true, true, false, kStartPage},
      {"focused page's URL cannot be read", true, false, true, kStartPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuFixture fixture;
    fixture.platform.navigate("main", kDeepPage);
    // nullopt leaves no window focused.
    fixture.platform.focus(c.focus_main ? std::optional<std::string>("main") : std::nullopt);
    if (c.focus_query_fails) fixture.platform.focus_query_fails.insert("main");
    if (c.url_read_fails) fixture.platform.current_url_fails.insert("main");
    // Since the counter holds the next number, this is the label new_tab will create.
    const std::string label = window_label(WINDOW_COUNTER.load());

    fixture.choose("new_tab");

    ASSERT_NE(fixture.platform.window(label), nullptr);
    EXPECT_EQ(fixture.platform.window(label)->options.url, c.opened);
  }
}

TEST(MenuCommands, TheNewTabJoinsTheFocusedWindowsGroupSelectedAndFocused) {
  MenuFixture fixture;
  fixture.choose("new_tab");
  // Labels come in opening order, so back() is the window just opened.
  const std::string second = fixture.platform.window_labels().back();
  fixture.platform.focus("main");
  fixture.choose("new_window");
  const std::string third = fixture.platform.window_labels().back();

  // Both new windows join main's group: the first through the no-focus rule, which picks main as
  // the first other open window, and the second because main was focused; the latest one ends
  // focused.
  EXPECT_EQ(fixture.platform.tab_group("main"), (std::vector<std::string>{"main", second, third}));
  EXPECT_EQ(fixture.platform.is_focused(third), true);
  const auto& log = fixture.platform.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "add_to_tab_group main " + third), log.end());
}

TEST(MenuCommands, TargetChoice) {
  struct Case {
    const char* name;
    std::vector<std::string> others;  // opened before, in order, besides "main"
    std::optional<std::string> focused;
    std::vector<std::string> closed;
    std::optional<std::string> target;
  };
  const Case cases[] = {
      {"focused window", {"a", "b"}, "b", {}, "b"},
      {"no focus: first other open window", {"a", "b"}, std::nullopt, {}, "main"},
      {"no focus, first window closed", {"a", "b"}, std::nullopt, {"main"}, "a"},
      {"no other window", {}, std::nullopt, {"main"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuFixture fixture;
    for (const std::string& label : c.others) {
      ASSERT_TRUE(build_window(fixture.app, label, PageAddress::default_address(), false));
    }
    for (const std::string& label : c.closed) fixture.platform.close_window(label);
    ASSERT_TRUE(build_window(fixture.app, "new", PageAddress::default_address(), false));
    fixture.platform.focus(c.focused);

    // find_focused_window gives the focused label or nothing, and choose_tab_target never returns
    // the new window itself: with main closed and no other window, the result is nullopt.
    EXPECT_EQ(choose_tab_target(fixture.platform, find_focused_window(fixture.platform), "new"), c.target);
  }
}

TEST(MenuCommands, WithoutNativeWindowsTheNewWindowStaysSeparate) {
  struct Case {
    const char* name;
    bool new_window_lacks_native;
  };
  for (Case c : {Case{"new window", true}, Case{"target window", false}}) {
    SCOPED_TRACE(c.name);
    MenuFixture fixture;
    const std::string label = window_label(WINDOW_COUNTER.load());
    // Whichever side lacks a native window, no grouping happens: each window stays alone in its
    // own group.
    fixture.platform.without_native_window.insert(c.new_window_lacks_native ? label : "main");

    fixture.choose("new_tab");

    EXPECT_TRUE(fixture.platform.has_window(label));
    EXPECT_EQ(fixture.platform.tab_group(label), std::vector<std::string>{label});
    EXPECT_EQ(fixture.platform.tab_group("main"), std::vector<std::string>{"main"});
  }
}

TEST(MenuCommands, AFailedCreationLeavesTheOpenWindowsAlone) {
  MenuFixture fixture;
  fixture.platform.navigate("main", kDeepPage);
  fixture.platform.create_window_error = "out of memory";
  // Snapshot of the effect log after the navigation; the failed creation must add no entry, change
  // no URL and keep main focused.
  size_t effects = fixture.platform.log().size();

  fixture.choose("new_tab");

  EXPECT_EQ(fixture.platform.window_labels(), std::vector<std::string>{"main"});
  EXPECT_EQ(fixture.platform.log().size(), effects);
  EXPECT_EQ(fixture.platform.current_url("main"), kDeepPage);
  EXPECT_EQ(fixture.platform.is_focused("main"), true);
}

TEST(MenuCommands, OtherIdsChangeNothing) {
  MenuFixture fixture;
  const uint32_t counter = WINDOW_COUNTER.load();
  size_t effects = fixture.platform.log().size();
  // Ids are matched exactly: a different case, a trailing space, an empty id and standard action
  // names all do nothing and take no number.
  for (const char* id : {"", "New_Tab", "new_tab ", "quit", "about", "close_window"}) fixture.choose(id);
  EXPECT_EQ(fixture.platform.window_labels(), std::vector<std::string>{"main"});
  EXPECT_EQ(fixture.platform.log().size(), effects);
  EXPECT_EQ(WINDOW_COUNTER.load(), counter);
}

}  // namespace
}  // namespace lomis
