#pragma once
// The program's registration built on the headless platform with one window "main". A test
// plays page calls through the real call path (where the permission set refuses every
// dialog command), or straight into the dialog group as a grant would let them through,
// and answers the dialogs the headless platform records.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/run.h"
#include "bridge/bridge_state.h"
#include "bridge/call_path.h"
#include "bridge/dialog_group.h"
#include "bridge/page_call.h"
#include "config/settings.h"
#include "platform/headless/headless_platform.h"
#include "shell/app.h"
#include "shell/task_runtime.h"

namespace lomis::test_support {

inline constexpr const char* kDialogPageOrigin = "http://127.0.0.1:8123";

// The single answer of a call, which may come after the call returned.
struct PlayedCall {
  std::mutex mutex;
  int answers = 0;
  std::optional<InvokeResponse> answer;
};

class DialogAppTest : public ::testing::Test {
 protected:
  // The program's setup hook may start the update check as a task; it ends before what it
  // uses does.
  void TearDown() override { end_tasks(); }

  void SetUp() override {
    DeploymentValues deployment = DeploymentValues::built_in();
    deployment.web_app_url = std::string(kDialogPageOrigin) + "/";
    AppBuilder builder = AppBuilder::with_shell_defaults();
    register_program(builder);
    auto built = builder.build(AppSettings(deployment), platform_);
    ASSERT_TRUE(built) << built.error().message;
    app_.emplace(*built);
    platform::WindowOptions options;
    options.label = "main";
    options.url = std::string(kDialogPageOrigin) + "/";
    ASSERT_TRUE(platform_.create_window(options));
  }

  // Through the call path, as the hosted page calls.
  std::shared_ptr<PlayedCall> call(const std::string& cmd, const OrderedJson& body) {
    auto played = std::make_shared<PlayedCall>();
    InvokeRequest request;
    request.cmd = cmd;
    request.callback = 1;
    request.error = 2;
    request.origin_url = kDialogPageOrigin;
    request.body = OrderedJson::parse(to_json_text(body));
    request.invoke_key = app_->bridge().invoke_key();
    handle_invoke(*app_, "main", std::move(request), [played](InvokeResponse response) { record(*played, response); });
    return played;
  }

  // Straight into the dialog group; false in `known` when the group does not know the command.
  std::shared_ptr<PlayedCall> play(const std::string& command, const OrderedJson& body, bool* known = nullptr,
                                   const std::string& window = "main") {
    auto played = std::make_shared<PlayedCall>();
    PageCall page_call{.app = *app_,
                       .command = command,
                       .full_command = "plugin:dialog|" + command,
                       .window_label = window,
                       .webview_label = window,
                       .body = OrderedJson::parse(to_json_text(body)),
                       .headers = {},
                       .origin = {},
                       .grants = {},
                       .answer = std::make_shared<CallAnswer>([played](InvokeResponse r) { record(*played, r); })};
    bool handled = app_->group(kDialogGroup)->handle(page_call);
    if (known != nullptr) *known = handled;
    return played;
  }

  // Runs what was posted to the main thread until `done` holds.
  bool settle(const std::function<bool()>& done) { return platform_.wait_until(done, std::chrono::seconds(5)); }
  // Runs what was posted to the main thread so far.
  void drain() { platform_.wait_until([] { return false; }, std::chrono::milliseconds(50)); }
  bool answered(const std::shared_ptr<PlayedCall>& played) {
    return settle([&] {
      std::lock_guard lock(played->mutex);
      return played->answers > 0;
    });
  }

  // Empty when the call was not answered or failed.
  OrderedJson value_of(const std::shared_ptr<PlayedCall>& played) {
    if (!answered(played)) return "<no answer>";
    std::lock_guard lock(played->mutex);
    EXPECT_EQ(played->answers, 1);
    if (played->answer->kind != InvokeResponse::Kind::ok_json) return "<error " + played->answer->json + ">";
    return OrderedJson::parse(played->answer->json);
  }

  std::string error_of(const std::shared_ptr<PlayedCall>& played) {
    if (!answered(played)) return "<no answer>";
    std::lock_guard lock(played->mutex);
    EXPECT_EQ(played->answers, 1);
    if (played->answer->kind != InvokeResponse::Kind::error) return "<no error>";
    return OrderedJson::parse(played->answer->json).get<std::string>();
  }

  size_t dialogs_shown() const { return platform_.message_boxes().size() + platform_.file_panels().size(); }

  platform::HeadlessPlatform platform_;
  std::optional<AppHandle> app_;

 private:
  static void record(PlayedCall& played, const InvokeResponse& response) {
    std::lock_guard lock(played.mutex);
    ++played.answers;
    played.answer = response;
  }
};

}  // namespace lomis::test_support
