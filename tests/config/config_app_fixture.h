#pragma once
// The program's registration (run's groups and handlers) built on the headless platform with
// one window "main"; a test plays page calls through the real call path.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "app/run.h"
#include "bridge/bridge_state.h"
#include "bridge/call_path.h"
#include "config/settings.h"
#include "platform/headless/headless_platform.h"
#include "shell/app.h"
#include "shell/task_runtime.h"

namespace lomis::test_support {

inline constexpr const char* kConfigPageOrigin = "http://127.0.0.1:8123";

class ConfigAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeploymentValues deployment = DeploymentValues::built_in();
    deployment.web_app_url = std::string(kConfigPageOrigin) + "/";
    AppBuilder builder = AppBuilder::with_shell_defaults();
    register_program(builder);
    auto built = builder.build(AppSettings(deployment), platform_);
    ASSERT_TRUE(built) << built.error().message;
    app_.emplace(*built);
    if (!opens_main_window()) return;
    platform::WindowOptions options;
    options.label = "main";
    options.url = std::string(kConfigPageOrigin) + "/";
    ASSERT_TRUE(platform_.create_window(options));
  }

  // The setup hook starts the update check as a task; it ends before what it uses does.
  void TearDown() override { end_tasks(); }

  // Tests that run the loop leave "main" to the program's setup hook, which opens it.
  virtual bool opens_main_window() const { return true; }

  // The answer given at once, or nullopt when the call was not answered.
  std::optional<InvokeResponse> call(const std::string& cmd, const OrderedJson& body) {
    InvokeRequest request;
    request.cmd = cmd;
    request.callback = 1;
    request.error = 2;
    request.origin_url = kConfigPageOrigin;
    request.body = OrderedJson::parse(to_json_text(body));
    request.invoke_key = app_->bridge().invoke_key();
    std::optional<InvokeResponse> answer;
    handle_invoke(*app_, "main", std::move(request), [&](InvokeResponse response) { answer = std::move(response); });
    return answer;
  }

  static OrderedJson value_of(const std::optional<InvokeResponse>& answer) {
    if (!answer || answer->kind != InvokeResponse::Kind::ok_json) {
      ADD_FAILURE() << "expected a JSON answer, got " << (answer ? answer->json : "none");
      return "<no value>";
    }
    return OrderedJson::parse(answer->json);
  }

  static std::string error_of(const std::optional<InvokeResponse>& answer) {
    if (!answer || answer->kind != InvokeResponse::Kind::error) return "<no error>";
    return OrderedJson::parse(answer->json).get<std::string>();
  }

  platform::HeadlessPlatform platform_;
  std::optional<AppHandle> app_;
};

}  // namespace lomis::test_support
