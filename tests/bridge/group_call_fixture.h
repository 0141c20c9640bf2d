#pragma once
// An application built with the built-in settings and permission set, with one window
// "main" on the headless platform; a test plays page calls through the real call path and
// reads the single answer. Fixtures of a larger application add to the build in configure().

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/bridge_state.h"
#include "bridge/call_path.h"
#include "config/settings.h"
#include "platform/headless/headless_platform.h"
#include "shell/app.h"

namespace lomis::test_support {

inline constexpr const char* kPageOrigin = "http://127.0.0.1:8123";

// The answers of one call, which may come after the call returned, from any thread.
struct PlayedCall {
  std::mutex mutex;
  int answers = 0;
  std::optional<InvokeResponse> answer;

  void record(InvokeResponse response) {
    std::lock_guard lock(mutex);
    ++answers;
    answer = std::move(response);
  }
};

class GroupCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeploymentValues deployment = DeploymentValues::built_in();
    deployment.web_app_url = std::string(kPageOrigin) + "/";
    AppBuilder builder = AppBuilder::with_shell_defaults();
    configure(deployment, builder);
    auto built = builder.build(AppSettings(deployment), platform_);
    ASSERT_TRUE(built) << built.error().message;
    app_.emplace(*built);
    if (opens_main_window()) open_window("main");
  }

  // What a fixture adds to the built-in deployment values and the shell before the build.
  virtual void configure(DeploymentValues&, AppBuilder&) {}
  // Tests that run the loop leave "main" to the program's setup hook, which opens it.
  virtual bool opens_main_window() const { return true; }

  void open_window(const std::string& label) {
    platform::WindowOptions options;
    options.label = label;
    options.url = std::string(kPageOrigin) + "/";
    ASSERT_TRUE(platform_.create_window(options));
  }

  // Plays the call as the page of `webview` makes it; its answers arrive in the record. A
  // JSON body goes through its text, as it does on the way from the page.
  std::shared_ptr<PlayedCall> send(const std::string& cmd, InvokeBody body, const std::string& webview = "main") {
    if (auto* json = std::get_if<OrderedJson>(&body)) body = OrderedJson::parse(to_json_text(*json));
    InvokeRequest request;
    request.cmd = cmd;
    request.callback = 1;
    request.error = 2;
    request.origin_url = kPageOrigin;
    request.body = std::move(body);
    request.invoke_key = app_->bridge().invoke_key();
    auto played = std::make_shared<PlayedCall>();
    handle_invoke(*app_, webview, std::move(request), [played](InvokeResponse response) {
      played->record(std::move(response));
    });
    return played;
  }

  // The answer given at once, or nullopt when the call was not answered.
  std::optional<InvokeResponse> call(const std::string& cmd, InvokeBody body, const std::string& webview = "main") {
    auto played = send(cmd, std::move(body), webview);
    std::lock_guard lock(played->mutex);
    EXPECT_LE(played->answers, 1);
    return played->answer;
  }
  // For a body written in place: call("plugin:x|y", {{"key", value}}).
  std::optional<InvokeResponse> call(const std::string& cmd, OrderedJson::initializer_list_t body,
                                     const std::string& webview = "main") {
    return call(cmd, InvokeBody(OrderedJson(body)), webview);
  }

  // The answer once it has come, running what was posted to the main thread meanwhile; nullopt
  // when none came within `timeout`.
  std::optional<InvokeResponse> answer_within(const std::shared_ptr<PlayedCall>& played,
                                              std::chrono::milliseconds timeout) {
    platform_.wait_until(
        [&] {
          std::lock_guard lock(played->mutex);
          return played->answers > 0;
        },
        timeout);
    std::lock_guard lock(played->mutex);
    return played->answer;
  }

  // The JSON value of a successful answer; a failed test and null otherwise.
  static OrderedJson value_of(const std::optional<InvokeResponse>& answer) {
    if (!answer || answer->kind != InvokeResponse::Kind::ok_json) {
      ADD_FAILURE() << "expected a JSON answer, got " << (answer ? answer->json : "none");
      return nullptr;
    }
    return OrderedJson::parse(answer->json);
  }

  // The error text of a failed answer; "<no error>" otherwise.
  static std::string error_of(const std::optional<InvokeResponse>& answer) {
    if (!answer || answer->kind != InvokeResponse::Kind::error) return "<no error>";
    return OrderedJson::parse(answer->json).get<std::string>();
  }

  platform::HeadlessPlatform platform_;
  std::optional<AppHandle> app_;
};

}  // namespace lomis::test_support
