/*
 * These tests drive handle_invoke, the path a web view's call takes: the invoke key is checked,
 * the origin classified, permissions applied, the name split into group and command, arguments
 * decoded, and the answer delivered through a callback. CallPathTest builds an application with
 * the program's page commands on the headless platform and opens window "main". Its requests carry
 * the app's own invoke key and a local origin unless a test overrides them. Tests that add a
 * command group close "main" and rebuild, because build creates that window again. The call helper
 * keeps the answer given during handle_invoke and checks there is at most one.
 */
#include "bridge/call_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "app/page_commands.h"
#include "bridge/bridge_state.h"
#include "config/settings.h"
#include "platform/headless/headless_platform.h"
#include "shell/app.h"

namespace lomis {
namespace {

// Same scheme, host and port as the web_app_url in local_deployment, so this origin counts as
// local.
constexpr const char* kLocalOrigin = "http://127.0.0.1:8123";
constexpr const char* kRemoteOrigin = "https://elsewhere.example";

// Built-in deployment values with only web_app_url changed, pointing the web application at the
// local origin.
DeploymentValues local_deployment() {
  DeploymentValues values = DeploymentValues::built_in();
  values.web_app_url = "http://127.0.0.1:8123/";
  return values;
}

// An application with the program's own commands and one window "main" on the headless
// platform; calls are played straight into the call path.
class CallPathTest : public ::testing::Test {
 protected:
  void SetUp() override { build(AppBuilder::with_shell_defaults()); }

  // Registers the page-command handler, builds the app against platform_ and then opens "main" at
  // the local URL, so every call has a calling window.
  void build(AppBuilder builder) {
    builder.invoke_handler(handle_page_command);
    auto built = builder.build(AppSettings(local_deployment()), platform_);
    ASSERT_TRUE(built) << built.error().message;
    app_.emplace(*built);
    platform::WindowOptions options;
    options.label = "main";
    options.url = "http://127.0.0.1:8123/";
    ASSERT_TRUE(platform_.create_window(options));
  }

  // callback 1 and error 2 are fixed ids; the key is read from the bridge, so the key check passes
  // unless a test replaces it.
  InvokeRequest request(std::string cmd, OrderedJson body, std::string origin = kLocalOrigin) const {
    InvokeRequest request;
    request.cmd = std::move(cmd);
    request.callback = 1;
    request.error = 2;
    request.origin_url = std::move(origin);
    request.body = std::move(body);
    request.invoke_key = app_->bridge().invoke_key();
    return request;
  }

  // The answer given at once, or nullopt when the call was not answered.
  std::optional<InvokeResponse> call(InvokeRequest request, const std::string& webview = "main") {
    std::optional<InvokeResponse> answer;
    int answers = 0;
    // The callback may run during handle_invoke; answers counts the runs so that a second answer
    // fails the EXPECT below.
    handle_invoke(*app_, webview, std::move(request), [&](InvokeResponse response) {
      ++answers;
      answer = std::move(response);
    });
    EXPECT_LE(answers, 1);
    return answer;
  }

  std::optional<InvokeResponse> call(std::string cmd, OrderedJson body, std::string origin = kLocalOrigin) {
    return call(request(std::move(cmd), std::move(body), std::move(origin)));
  }

  // Gives "<no error>" when there was no answer or the answer was not an error, so a mismatch
  // reads clearly; error payloads are JSON strings and are unwrapped here.
  static std::string error_of(const std::optional<InvokeResponse>& answer) {
    if (!answer || answer->kind != InvokeResponse::Kind::error) return "<no error>";
    return OrderedJson::parse(answer->json).get<std::string>();
  }

  // Declared before app_, so app_ is destroyed first while the platform still exists.
  platform::HeadlessPlatform platform_;
  std::optional<AppHandle> app_;
};

// Only the exact lowercase "plugin:" prefix marks a group. The group runs up to the first '|' and
// the command up to the next '|' or the end, so "plugin:a|b|c" gives group a and command b.
// Without the prefix, the whole name is the command.
TEST(CommandNames, SplitIntoGroupAndCommand) {
  struct Case {
    const char* name;
    bool is_group;
    const char* group;
    const char* command;
  };
  const Case cases[] = {
      {"plugin:event|emit", true, "event", "emit"},
      {"plugin:event", true, "event", ""},
      {"plugin:event|", true, "event", ""},
      {"plugin:a|b|c", true, "a", "b"},
      {"plugin:__SHELL_CHANNEL__|fetch", true, "__SHELL_CHANNEL__", "fetch"},
      {"set_window_title", false, "", "set_window_title"},
      {"Plugin:event|emit", false, "", "Plugin:event|emit"},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    CommandName name = split_command_name(c.name);
    EXPECT_EQ(name.is_group, c.is_group) << c.name;
    EXPECT_EQ(name.group, c.group) << c.name;
    EXPECT_EQ(name.command, c.command) << c.name;
  }
}

TEST_F(CallPathTest, OriginsOfTheWebApplicationAndTheOwnContentAreLocal) {
  struct Case {
    const char* origin;
    bool local;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8123", true},
      {"http://127.0.0.1:8123/some/page?x=1", true},
      {"shell://localhost", true},
      {"http://127.0.0.1:8124", false},
      {"https://127.0.0.1:8123", false},
      {"http://localhost:8123", false},
      {"shell://elsewhere", false},
      {"null", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_origin(*app_, c.origin).local, c.local) << c.origin;
  // The url field keeps the origin text as it was given.
  EXPECT_EQ(classify_origin(*app_, kRemoteOrigin).url, kRemoteOrigin);
}

// A group's own_scheme makes any origin on that scheme local, whatever the host, while other
// schemes stay remote.
TEST_F(CallPathTest, AGroupsOwnSchemeIsLocal) {
  AppBuilder builder = AppBuilder::with_shell_defaults();
  builder.plugin(CommandGroup{.name = "viewer", .initialize = nullptr, .handle = nullptr, .page_script = {},
                              .own_scheme = "viewer"});
  platform_.close_window("main");
  build(std::move(builder));
  EXPECT_TRUE(classify_origin(*app_, "viewer://anything/x").local);
  EXPECT_FALSE(classify_origin(*app_, "other://anything/x").local);
}

// A call with the wrong key gets no answer and has no effect, and exactly one stderr line is
// written; it mentions "invoke key" but contains neither the wrong key nor the real one.
TEST_F(CallPathTest, AWrongInvokeKeyIsDroppedWithOneLineNamingNeitherKey) {
  InvokeRequest wrong = request("set_window_title", {{"title", "x"}});
  wrong.invoke_key = "0123456789abcdefghij";
  ::testing::internal::CaptureStderr();
  auto answer = call(wrong);
  std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(answer);
  EXPECT_EQ(platform_.title("main"), "");
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
  EXPECT_NE(written.find("invoke key"), std::string::npos);
  EXPECT_EQ(written.find(wrong.invoke_key), std::string::npos);
  EXPECT_EQ(written.find(app_->bridge().invoke_key()), std::string::npos);
}

// The key is 20 characters from this alphabet, and a second application gets a different key.
TEST_F(CallPathTest, TheInvokeKeyIsTwentyZ85Characters) {
  const std::string& key = app_->bridge().invoke_key();
  ASSERT_EQ(key.size(), 20u);
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  for (char c : key) EXPECT_NE(alphabet.find(c), std::string::npos) << c;
  platform::HeadlessPlatform other_platform;
  auto other = AppBuilder::with_shell_defaults().build(AppSettings(local_deployment()), other_platform);
  ASSERT_TRUE(other);
  EXPECT_NE(other->bridge().invoke_key(), key);
}

// ACL refusals quote the full command name. An unregistered group answers "plugin tray not found".
// Plain names are matched exactly, so a changed case or a trailing space is "not found". A remote
// origin is refused even for set_window_title, which a local one may call. No case changes the
// title.
TEST_F(CallPathTest, RefusalsAndUnknownNamesAnswerWithTheirTexts) {
  struct Case {
    const char* command;
    const char* origin;
    const char* text;
  };
  const Case cases[] = {
      {"plugin:dialog|message", kLocalOrigin, "Command plugin:dialog|message not allowed by ACL"},
      {"plugin:window|set_title", kLocalOrigin, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:webview|print", kLocalOrigin, "Command plugin:webview|print not allowed by ACL"},
      {"plugin:event", kLocalOrigin, "Command plugin:event not allowed by ACL"},
      {"set_window_title", kRemoteOrigin, "Command set_window_title not allowed by ACL"},
      {"plugin:event|listen", kRemoteOrigin, "Command plugin:event|listen not allowed by ACL"},
      {"plugin:tray|new", kLocalOrigin, "plugin tray not found"},
      {"Set_window_title", kLocalOrigin, "Command Set_window_title not found"},
      {"set_window_title ", kLocalOrigin, "Command set_window_title  not found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(call(c.command, {{"title", "x"}}, c.origin)), c.text) << c.command << " from " << c.origin;
  }
  EXPECT_EQ(platform_.title("main"), "");
}

TEST_F(CallPathTest, AGroupThatDoesNotKnowTheCommandAnswersNotFound) {
  AppBuilder builder = AppBuilder::with_shell_defaults();
  builder.plugin(CommandGroup{.name = "deep-link", .initialize = nullptr,
                              .handle = [](PageCall&) { return false; }, .page_script = {}, .own_scheme = {}});
  platform_.close_window("main");
  build(std::move(builder));
  // A group handler that returns false makes the path answer "not found" with the bare command
  // name.
  EXPECT_EQ(error_of(call("plugin:deep-link|get_current", OrderedJson::object())), "Command get_current not found");
}

// Event argument errors: a missing key, a name with a space, and a bytes body where an object with
// key event is needed.
TEST_F(CallPathTest, EventArgumentsAreDecodedWithTheirTexts) {
  EXPECT_EQ(error_of(call("plugin:event|listen", OrderedJson::object())),
            "invalid args `event` for command `listen`: command listen missing required key event");
  EXPECT_EQ(error_of(call("plugin:event|emit", {{"event", "bad name"}})),
            "invalid args `event` for command `emit`: Event name must include only alphanumeric characters, `-`, "
            "`/`, `:` and `_`.");
  InvokeRequest bytes = request("plugin:event|emit", nullptr);
  bytes.body = Bytes{1, 2, 3};
  EXPECT_EQ(error_of(call(bytes)),
            "invalid args `event` for command `emit`: command emit expected a value for key event but the IPC call "
            "used a bytes payload");
}

TEST_F(CallPathTest, SetWindowTitleSetsTheCallersTitleAndAnswersNull) {
  // The title is passed on verbatim, spaces and non-ASCII text included, and the answer is ok_json
  // null.
  auto answer = call("set_window_title", {{"title", "  Inbox — 3 unread "}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, InvokeResponse::Kind::ok_json);
  EXPECT_EQ(answer->json, "null");
  EXPECT_EQ(platform_.title("main"), "  Inbox — 3 unread ");
}

// Keys are checked in the order r, g, b and only the first bad one is reported: with r and b
// given, g is missing. A string "2" is a type error and is not converted. No failing call touches
// the window.
TEST_F(CallPathTest, PageCommandArgumentErrorsNameTheFirstBadKey) {
  struct Case {
    const char* command;
    OrderedJson args;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"set_window_title", OrderedJson::object(),
       "invalid args `title` for command `set_window_title`: command set_window_title missing required key title"},
      {"set_window_title", {{"title", 5}},
       "invalid args `title` for command `set_window_title`: invalid type: integer `5`, expected a string"},
      {"set_titlebar_color", {{"r", 1}, {"b", 2}},
       "invalid args `g` for command `set_titlebar_color`: command set_titlebar_color missing required key g"},
      {"set_titlebar_color", {{"g", 1}, {"b", 2}},
       "invalid args `r` for command `set_titlebar_color`: command set_titlebar_color missing required key r"},
      {"set_titlebar_color", {{"r", 1}, {"g", "2"}, {"b", 2}},
       "invalid args `g` for command `set_titlebar_color`: invalid type: string \"2\", expected a number"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(call(c.command, c.args)), c.text) << c.args.dump();
  EXPECT_EQ(platform_.title("main"), "");
  EXPECT_FALSE(platform_.window("main")->background_color);
}

// Each channel is divided by 255 and alpha is always 1: 255 gives 1, 127.5 gives 0.5, -25.5 gives
// -0.1 and 300 gives about 1.18, kept above 1.
TEST_F(CallPathTest, SetTitlebarColorDividesBy255WithoutClamping) {
  auto answer = call("set_titlebar_color", {{"r", 255}, {"g", 0}, {"b", 0}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->json, "null");
  EXPECT_EQ(platform_.window("main")->background_color, (platform::Color{1, 0, 0, 1}));
  ASSERT_TRUE(call("set_titlebar_color", {{"r", 300}, {"g", -25.5}, {"b", 127.5}}));
  EXPECT_EQ(platform_.window("main")->background_color, (platform::Color{300 / 255.0, -0.1, 0.5, 1}));
}

TEST_F(CallPathTest, PageCommandsAnswerNullWithoutANativeWindow) {
  // Marks main as having no native window; the command is then skipped but still answers null.
  platform_.without_native_window.insert("main");
  auto answer = call("set_titlebar_color", {{"r", 1}, {"g", 2}, {"b", 3}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->json, "null");
}

// The handler resolves twice and only "first" reaches the caller; when it throws, the exception's
// message becomes the error answer.
TEST_F(CallPathTest, ACommandAnswersOnceEvenWhenItTriesTwiceOrThrows) {
  AppBuilder builder = AppBuilder::with_shell_defaults();
  builder.plugin(CommandGroup{.name = "deep-link",
                              .initialize = nullptr,
                              .handle =
                                  [](PageCall& call) {
                                    // With no "throw" key, optional gives nothing, value_or yields
                                    // null, and null is falsy, so the resolving branch runs.
                                    if (!call.args().optional("throw").value_or(nullptr)) {
                                      call.resolve("first");
                                      call.resolve("second");
                                      return true;
                                    }
                                    throw std::runtime_error("broken receiver");
                                  },
                              .page_script = {},
                              .own_scheme = {}});
  platform_.close_window("main");
  build(std::move(builder));
  auto answer = call("plugin:deep-link|get_current", OrderedJson::object());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->json, "\"first\"");
  EXPECT_EQ(error_of(call("plugin:deep-link|get_current", {{"throw", true}})), "broken receiver");
}

// The handler returns true without answering; handle_invoke returns and the answer arrives later
// from a worker thread through the callback, waited for up to 10 seconds.
TEST_F(CallPathTest, ACommandMayAnswerLaterFromAnotherThread) {
  AppBuilder builder = AppBuilder::with_shell_defaults();
  std::vector<std::thread> workers;
  builder.plugin(CommandGroup{.name = "deep-link",
                              .initialize = nullptr,
                              .handle =
                                  [&workers](PageCall& call) {
                                    // The PageCall is copied into the thread, so it stays usable
                                    // after the handler has returned.
                                    workers.emplace_back([call] { call.resolve("later"); });
                                    return true;
                                  },
                              .page_script = {},
                              .own_scheme = {}});
  platform_.close_window("main");
  build(std::move(builder));
  std::promise<InvokeResponse> answered;
  handle_invoke(*app_, "main", request("plugin:deep-link|get_current", OrderedJson::object()),
                [&](InvokeResponse response) { answered.set_value(std::move(response)); });
  auto future = answered.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(future.get().json, "\"later\"");
  // The workers must be joined before the vector is destroyed, because destroying a joinable
  // std::thread terminates the program.
  for (std::thread& worker : workers) worker.join();
}

TEST_F(CallPathTest, ChannelItemsAreFetchedOnceEvenByARemoteCaller) {
  // A 9000-character item is stored straight in the bridge's channel data, and the fetch comes
  // from a remote origin, which is not refused.
  uint32_t id = app_->bridge().channel_data().put(InvokeResponse::ok(OrderedJson{{"big", std::string(9000, 'x')}}));
  InvokeRequest fetch = request("plugin:__SHELL_CHANNEL__|fetch", nullptr, kRemoteOrigin);
  // Lowercase header name here, while the channel_protocol tests use "Shell-Channel-Id"; both are
  // found.
  fetch.headers = {{"shell-channel-id", std::to_string(id)}};
  auto first = call(fetch);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, InvokeResponse::Kind::ok_json);
  EXPECT_EQ(OrderedJson::parse(first->json)["big"].get<std::string>().size(), 9000u);
  // The first fetch took the item, so a second fetch of the same id answers "data not found".
  EXPECT_EQ(error_of(call(fetch)), "data not found");
}

}  // namespace
}  // namespace lomis
