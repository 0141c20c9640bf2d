#pragma once
// An application built with the built-in settings and permission set, with one window
// "main" on the headless platform; a test plays page calls through the real call path and
// reads the single answer.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge/bridge_state.h"
#include "bridge/call_path.h"
#include "config/settings.h"
#include "platform/headless/headless_platform.h"
#include "shell/app.h"

namespace lomis::test_support {

inline constexpr const char* kPageOrigin = "http://127.0.0.1:8123";

class GroupCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeploymentValues deployment = DeploymentValues::built_in();
    deployment.web_app_url = std::string(kPageOrigin) + "/";
    auto built = AppBuilder::with_shell_defaults().build(AppSettings(deployment), platform_);
    ASSERT_TRUE(built) << built.error().message;
    app_.emplace(*built);
    open_window("main");
  }

  void open_window(const std::string& label) {
    platform::WindowOptions options;
    options.label = label;
    options.url = std::string(kPageOrigin) + "/";
    ASSERT_TRUE(platform_.create_window(options));
  }

  // The answer given at once, or nullopt when the call was not answered. A JSON body goes
  // through its text, as it does on the way from the page.
  std::optional<InvokeResponse> call(const std::string& cmd, InvokeBody body, const std::string& webview = "main") {
    if (auto* json = std::get_if<OrderedJson>(&body)) body = OrderedJson::parse(to_json_text(*json));
    InvokeRequest request;
    request.cmd = cmd;
    request.callback = 1;
    request.error = 2;
    request.origin_url = kPageOrigin;
    request.body = std::move(body);
    request.invoke_key = app_->bridge().invoke_key();
    std::optional<InvokeResponse> answer;
    int answers = 0;
    handle_invoke(*app_, webview, std::move(request), [&](InvokeResponse response) {
      ++answers;
      answer = std::move(response);
    });
    EXPECT_LE(answers, 1);
    return answer;
  }

  // The JSON value of a successful answer; a failed test and null otherwise.
  OrderedJson value_of(const std::optional<InvokeResponse>& answer) {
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
