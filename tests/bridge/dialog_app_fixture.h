#pragma once
// The program's registration built on the headless platform with one window "main". A test
// plays page calls through the real call path (where the permission set refuses every
// dialog command), or straight into the dialog group as a grant would let them through,
// and answers the dialogs the headless platform records.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/dialog_group.h"
#include "bridge/page_call.h"
#include "program_app_fixture.h"

namespace lomis::test_support {

class DialogAppTest : public ProgramAppTest {
 protected:
  // Through the call path, as the hosted page calls; the answer may come later.
  std::shared_ptr<PlayedCall> call(const std::string& cmd, const OrderedJson& body) { return send(cmd, body); }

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
                       .answer = std::make_shared<CallAnswer>(
                           [played](InvokeResponse response) { played->record(std::move(response)); })};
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
};

}  // namespace lomis::test_support
