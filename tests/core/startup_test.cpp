/*
 * Drives the application's start-up from two sides. run_probe launches the separate probe program,
 * so fatal paths that end the process can be checked through exit status and captured output. The
 * other cases run run_app, create_settings_on_thread and AppBuilder in-process against a
 * HeadlessPlatform. Before run_app, each start-up case posts a task to the main loop, so the loop
 * has work that ends it. The builder cases check initialisation order, replacement of a repeated
 * name, failure propagation and menu event delivery.
 */
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/run.h"
#include "app/settings_thread.h"
#include "test_app.h"

namespace lomis {
namespace {

// Exit status of the probe, or -1 when it did not exit normally, together with its standard output
// and error as text.
struct ProbeResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads a whole file into a string; a file that cannot be opened yields an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ProbeResult run_probe(const std::string& mode) {
  // The file names carry the mode and this process's id, so concurrent test processes do not share
  // output files.
  std::string base = ::testing::TempDir() + "probe-" + mode + "-" + std::to_string(getpid());
  // LOMIS_STARTUP_PROBE is a macro holding the probe binary's path; the shell redirects the
  // probe's stdout and stderr into the two files.
  std::string command = std::string(LOMIS_STARTUP_PROBE) + " " + mode + " >" + base + ".out 2>" + base + ".err";
  int raw = std::system(command.c_str());
  // WIFEXITED is false when a signal killed the probe, and that becomes status -1, which never
  // matches an expected exit code.
  ProbeResult result{.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, .out = slurp(base + ".out"), .err = slurp(base + ".err")};
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return result;
}

// The probe's ok mode prints one line per open window, so exactly one line shows that only main
// was opened.
TEST(Startup, OpensExactlyTheMainWindow) {
  ProbeResult result = run_probe("ok");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "window main\n");
  EXPECT_EQ(result.err, "");
}

TEST(Startup, FatalFailuresEndWith101AndOneLine) {
  struct Case {
    const char* mode;
    const char* stderr_line;  // exact, or a prefix when it ends with "…"
  };
  // Each fatal path must end with status 101, write nothing to stdout and write exactly one line
  // to stderr.
  for (Case c : std::vector<Case>{
           {"settings-throw", "the generated settings object panicked during creation: broken build\n"},
           {"bad-address", "the generated settings object panicked during creation: the web application's address `not a url` is not a URL: …"},
           {"setup-fails", "Failed to setup app: error encountered during setup hook: the display went away\n"},
       }) {
    ProbeResult result = run_probe(c.mode);
    EXPECT_EQ(result.status, 101) << c.mode;
    EXPECT_EQ(result.out, "") << c.mode << ": no window may exist";
    std::string expected = c.stderr_line;
    // A case ending in the ellipsis fixes only the start of the message; the ellipsis is cut by
    // its UTF-8 byte length of three, not as one character.
    if (expected.ends_with("…")) {
      expected.resize(expected.size() - std::string("…").size());
      EXPECT_TRUE(result.err.starts_with(expected)) << c.mode << ": " << result.err;
    } else {
      EXPECT_EQ(result.err, expected) << c.mode;
    }
    // Counting newlines catches a second line even when the prefix match passes.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.mode;
  }
}

TEST(Startup, SettingsThreadThatCannotStartPanics) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address-space limit that stops the thread also stops the sanitizer";
#else
  ProbeResult result = run_probe("no-thread");
  EXPECT_EQ(result.status, 101);
  // The probe caps its address space at current use plus 4 MiB, so creating the 8 MiB thread stack
  // fails and the message names that size.
  EXPECT_TRUE(result.err.starts_with("unable to create thread with 8MiB stack: ")) << result.err;
  EXPECT_EQ(result.out, "");
#endif
}

TEST(Startup, SettingsAreCreatedOnANamedThreadWith8MiBStack) {
  pthread_t main_thread = pthread_self();
  size_t stack_size = 0;
  char name[32] = {};
  bool other_thread = false;
  // The factory runs on the settings thread; the captured flags are read only after the call has
  // returned its result, when the factory has already finished.
  AppSettings settings = create_settings_on_thread([&] {
    other_thread = !pthread_equal(main_thread, pthread_self());
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
    return AppSettings(testing::local_deployment());
  });
  EXPECT_TRUE(other_thread);
  // EXPECT_GE lets the platform round the stack size up.
  EXPECT_GE(stack_size, 8u * 1024 * 1024);
  // Linux thread names hold at most 15 characters plus the terminator, and "generated shell" is
  // exactly 15.
  EXPECT_STREQ(name, "generated shell");
  EXPECT_EQ(settings.identifier(), "com.lomis.desktop");
}

TEST(Startup, RunAppOpensTheMaximizedMainWindowWithPreferredTabbing) {
  platform::HeadlessPlatform platform;
  // The posted task runs once the loop starts and asks it to stop with 7, which run_app returns as
  // its own result.
  platform.post_to_main([&] { platform.request_exit(7); });
  int code = run_app(platform, [] { return AppSettings(testing::local_deployment()); });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(platform.window_labels(), std::vector<std::string>{"main"});
  const platform::HeadlessWindow* main = platform.window("main");
  EXPECT_TRUE(main->maximized);
  EXPECT_EQ(main->options.url, "http://127.0.0.1:8123/");
  EXPECT_TRUE(main->tabbing_mode_preferred);
  ASSERT_TRUE(platform.default_window_icon());
  // 4096 RGBA bytes are 1024 pixels at four bytes each.
  EXPECT_EQ(platform.default_window_icon()->rgba.size(), 4096u);
}

TEST(Startup, ClosingTheLastWindowEndsTheApplication) {
  platform::HeadlessPlatform platform;
  platform.post_to_main([&] { platform.close_window("main"); });
  // Closing the only window ends the loop with code 0 without any request_exit call.
  EXPECT_EQ(run_app(platform, [] { return AppSettings(testing::local_deployment()); }), 0);
  EXPECT_TRUE(platform.window_labels().empty());
}

TEST(AppBuilder, InitialisesGroupsInRegistrationOrderWithTheirSettings) {
  std::vector<std::string> seen;
  auto group = [&](const char* name) {
    // Each group records its name and then its settings entry's JSON if it got one, or a dash if
    // not.
    return CommandGroup{name, [&seen, name](const AppHandle&, const OrderedJson* settings) -> Status {
                          seen.push_back(std::string(name) + (settings ? " " + settings->dump() : " -"));
                          return {};
                        }};
  };
  AppBuilder builder = AppBuilder::with_shell_defaults();
  builder.plugin(group("deep-link")).plugin(group("opener")).plugin(group("process"));
  platform::HeadlessPlatform platform;
  AppHandle app = testing::build_test_app(platform, std::move(builder));
  // Of these three groups, only deep-link has an entry in AppSettings, so the others get null; the
  // order of the records shows that initialisation follows registration.
  EXPECT_EQ(seen, (std::vector<std::string>{R"(deep-link {"desktop":{"schemes":["lomis"]}})", "opener -", "process -"}));
  // The groups registered here come first, and the shell's own groups follow in a fixed order.
  EXPECT_EQ(app.group_names(),
            (std::vector<std::string>{"deep-link", "opener", "process", "path", "event", "window", "webview", "app",
                                      "resources", "image", "menu", "__SHELL_CHANNEL__"}));
}

TEST(AppBuilder, RegisteringANameAgainReplacesTheEarlierGroupAtTheEnd) {
  AppBuilder builder = AppBuilder::with_shell_defaults();
  builder.plugin({.name = "opener", .initialize = nullptr, .handle = nullptr, .page_script = "old", .own_scheme = {}});
  builder.plugin({.name = "process", .initialize = nullptr, .handle = nullptr, .page_script = {}, .own_scheme = {}});
  builder.plugin({.name = "opener", .initialize = nullptr, .handle = nullptr, .page_script = "new", .own_scheme = {}});
  platform::HeadlessPlatform platform;
  AppHandle app = testing::build_test_app(platform, std::move(builder));
  // The second opener registration removed the first one and was appended after process; its
  // page_script is the one kept.
  EXPECT_EQ(app.group_names(), (std::vector<std::string>{"process", "opener", "path", "event", "window", "webview",
                                                         "app", "resources", "image", "menu", "__SHELL_CHANNEL__"}));
  EXPECT_EQ(app.group("opener")->page_script, "new");
}

TEST(AppBuilder, AGroupThatFailsToInitialiseFailsTheBuild) {
  AppBuilder builder = AppBuilder::with_shell_defaults();
  bool later_ran = false;
  // Each group is built with only a name and an initialize callback, and the first one fails.
  builder.plugin({"updater", [](const AppHandle&, const OrderedJson*) -> Status { return fail("missing pubkey"); }});
  builder.plugin({"process", [&](const AppHandle&, const OrderedJson*) -> Status {
                    later_ran = true;
                    return {};
                  }});
  platform::HeadlessPlatform platform;
  auto app = builder.build(AppSettings(testing::local_deployment()), platform);
  ASSERT_FALSE(app);
  // The builder wraps the group's own error, with the group name in backticks.
  EXPECT_EQ(app.error().message, "failed to initialize plugin `updater`: missing pubkey");
  // Initialisation stops at the first failure, so process's callback never runs.
  EXPECT_FALSE(later_ran);
}

TEST(AppBuilder, MenuEventsReachEveryListener) {
  std::vector<std::string> ids;
  AppBuilder builder = AppBuilder::with_shell_defaults();
  builder.on_menu_event([&](const AppHandle&, const MenuEvent& event) { ids.push_back(event.id); });
  platform::HeadlessPlatform platform;
  AppHandle app = testing::build_test_app(platform, std::move(builder));
  // The listener has already run when emit_menu_event returns, so ids is checked at once.
  app.emit_menu_event({"new_tab"});
  EXPECT_EQ(ids, std::vector<std::string>{"new_tab"});
}

}  // namespace
}  // namespace lomis
