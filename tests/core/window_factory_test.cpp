/*
 * Checks build_window and enable_preferred_tabbing against a HeadlessPlatform that records each
 * window's options and look, and logs every platform call. The cases cover the first window's full
 * option set, including the exact list of init scripts, and the options of later windows. They
 * also cover the titlebar colour chosen from the dark preference and the order of calls after
 * creation. The rest cover the quiet skip when no native window exists and the two failure paths:
 * a label already in use and a platform error.
 */
#include "app/window_factory.h"

#include <gtest/gtest.h>

#include "app/page_scripts.h"
#include "bridge/bridge_scripts.h"
#include "bridge/bridge_state.h"
#include "bridge/group_script_texts.h"
#include "bridge/window_script_texts.h"
#include "test_app.h"

namespace lomis {
namespace {

using platform::HeadlessPlatform;

TEST(WindowFactory, CreatesTheWindowWithEveryOption) {
  HeadlessPlatform platform;
  AppHandle app = testing::build_test_app(platform);

  // true here gives a maximized window; the later-window case passes false and is not maximized.
  auto window = build_window(app, "main", PageAddress::default_address(), true);
  ASSERT_TRUE(window) << window.error().message;
  EXPECT_EQ(window->label, "main");

  const platform::HeadlessWindow* created = platform.window("main");
  ASSERT_NE(created, nullptr);
  platform::WindowOptions expected{
      .label = "main",
      .url = "http://127.0.0.1:8123/",
      .title = "",
      .title_hidden = true,
      .inner_size = {1280, 900},
      .min_inner_size = platform::Size{1024, 768},
      .init_scripts = {},
      .user_agent =
          "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
          "Chrome/131.0.0.0 Safari/537.36",
      .maximized = true,
      .tabbing_identifier = "com.lomis.desktop.main",
  };
  // The bridge's scripts, then the groups' in the order the shell holds them, then the
  // window's own.
  std::vector<std::string> scripts = bridge_init_scripts(BridgeScriptValues{
      .invoke_key = app.bridge().invoke_key(),
      .os_name = "linux",
      .window_label = "main",
      .webview_label = "main",
      .frozen_prototypes = false,
  });
  // The expected list is rebuilt from the same script sources, with the invoke key read from this
  // app's bridge rather than fixed.
  scripts.emplace_back(group_script_texts::kPathGroupScript);
  scripts.emplace_back(event_group_script());
  scripts.emplace_back(window_script_texts::kDragRegionScript);
  scripts.emplace_back(window_script_texts::kPrintReplacementScript);
  scripts.emplace_back(page_scripts::kStyleSheetScript);
  scripts.emplace_back(page_scripts::kTitleSyncScript);
  EXPECT_EQ(created->options.init_scripts, scripts);
  // init_scripts is copied over after its own check, so the whole-struct comparison checks only
  // the other fields and a script mismatch is reported once.
  expected.init_scripts = created->options.init_scripts;
  EXPECT_EQ(created->options, expected);
  EXPECT_TRUE(created->maximized);
}

TEST(WindowFactory, LaterWindowsAreNotMaximizedAndLoadTheirExplicitUrl) {
  HeadlessPlatform platform;
  AppHandle app = testing::build_test_app(platform);
  auto url = Url::parse("http://127.0.0.1:8123/projects/7?tab=2#top");
  ASSERT_TRUE(url);

  ASSERT_TRUE(build_window(app, "window-1", PageAddress::explicit_url(*url), false));
  const platform::HeadlessWindow* created = platform.window("window-1");
  EXPECT_EQ(created->options.url, "http://127.0.0.1:8123/projects/7?tab=2#top");
  EXPECT_FALSE(created->options.maximized);
  // A window with a different label still gets the main window's inner size and tabbing
  // identifier.
  EXPECT_EQ(created->options.inner_size, (platform::Size{1280, 900}));
  EXPECT_EQ(created->options.tabbing_identifier, "com.lomis.desktop.main");
}

TEST(WindowFactory, TitlebarLookFollowsTheDarkPreferenceAtCreation) {
  struct Case {
    bool dark;
    platform::Color color;
  };
  // Each colour is given as 8-bit channel values divided by 255, with full alpha.
  for (Case c : {Case{true, {28 / 255.0, 33 / 255.0, 39 / 255.0, 1.0}}, Case{false, {246 / 255.0, 247 / 255.0, 249 / 255.0, 1.0}}}) {
    HeadlessPlatform platform;
    platform.dark = c.dark;
    AppHandle app = testing::build_test_app(platform);
    ASSERT_TRUE(build_window(app, "main", PageAddress::default_address(), true));

    const platform::HeadlessWindow* created = platform.window("main");
    EXPECT_TRUE(created->titlebar_transparent);
    EXPECT_FALSE(created->full_size_content);
    EXPECT_EQ(created->background_color, c.color) << "dark=" << c.dark;

    // Switching the appearance later does not repaint an existing window.
    platform.dark = !c.dark;
    EXPECT_EQ(platform.window("main")->background_color, c.color);
  }
}

TEST(WindowFactory, LookIsAppliedInOrderAfterCreation) {
  HeadlessPlatform platform;
  AppHandle app = testing::build_test_app(platform);
  ASSERT_TRUE(build_window(app, "main", PageAddress::default_address(), true));
  std::vector<std::string> log(platform.log().begin() + 1, platform.log().end());  // after the icon
  // Creation comes first and the three look calls follow in a fixed order; dark is off by default,
  // so the colour is the light one, with 246, 247 and 249 over 255 rounded to 0.9647, 0.9686 and
  // 0.9765.
  EXPECT_EQ(log, (std::vector<std::string>{"create_window main", "set_titlebar_transparent main",
                                           "clear_full_size_content main",
                                           "set_background_color main 0.9647 0.9686 0.9765 1.0"}));
}

TEST(WindowFactory, WithoutANativeWindowTheLookIsSkippedSilently) {
  HeadlessPlatform platform;
  // With native_windows off, build_window still succeeds, but the colour stays unset and preferred
  // tabbing stays off, with no error from either call.
  platform.native_windows = false;
  AppHandle app = testing::build_test_app(platform);
  auto window = build_window(app, "main", PageAddress::default_address(), true);
  ASSERT_TRUE(window);
  EXPECT_FALSE(platform.window("main")->background_color);
  enable_preferred_tabbing(app, *window);
  EXPECT_FALSE(platform.window("main")->tabbing_mode_preferred);
}

TEST(WindowFactory, ALabelInUseFailsWithoutTouchingTheOpenWindow) {
  HeadlessPlatform platform;
  AppHandle app = testing::build_test_app(platform);
  ASSERT_TRUE(build_window(app, "main", PageAddress::default_address(), true));
  platform.dark = true;
  // Every platform call adds a log entry, so an unchanged log size shows that the failed call
  // caused no platform effect.
  size_t effects_before = platform.log().size();

  auto url = Url::parse("http://127.0.0.1:8123/other");
  auto second = build_window(app, "main", PageAddress::explicit_url(*url), false);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "a window with label `main` already exists");
  EXPECT_EQ(platform.log().size(), effects_before);
  EXPECT_EQ(platform.window("main")->options.url, "http://127.0.0.1:8123/");
  EXPECT_EQ(platform.window_labels(), std::vector<std::string>{"main"});
}

TEST(WindowFactory, PlatformFailureIsReturnedUnchanged) {
  HeadlessPlatform platform;
  // create_window_error makes the headless platform's window creation fail with this text.
  platform.create_window_error = "no display";
  AppHandle app = testing::build_test_app(platform);
  auto window = build_window(app, "main", PageAddress::default_address(), true);
  ASSERT_FALSE(window);
  // The platform's message passes through build_window without a prefix.
  EXPECT_EQ(window.error().message, "no display");
}

TEST(WindowFactory, PreferredTabbingReachesTheNativeWindow) {
  HeadlessPlatform platform;
  AppHandle app = testing::build_test_app(platform);
  auto window = build_window(app, "main", PageAddress::default_address(), true);
  ASSERT_TRUE(window);
  enable_preferred_tabbing(app, *window);
  EXPECT_TRUE(platform.window("main")->tabbing_mode_preferred);
}

}  // namespace
}  // namespace lomis
