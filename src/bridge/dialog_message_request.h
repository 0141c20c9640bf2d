#pragma once
// The page's message box request ("plugin:dialog|message") read into what the native box
// shows, and the box's answer mapped back to the text the page receives.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "bridge/command_args.h"
#include "platform/platform.h"

namespace lomis {

// The buttons of a box, left to right, and what pressing each one answers.
struct MessageButtons {
  std::vector<std::string> labels;
  std::vector<std::string> results;
  bool operator==(const MessageButtons&) const = default;
};

struct MessageBoxCall {
  platform::MessageBoxRequest request;
  // One per button of the request.
  std::vector<std::string> results;
};

// "info", "warning" or "error" in any case; every other text is info.
platform::MessageKind message_kind(std::string_view text);

// One buttons value ("Ok", {"OkCustom": "Send"}, ...), or the decoder's reason for refusing it.
std::expected<MessageButtons, std::string> read_message_buttons(const OrderedJson& value);

// The whole request; `default_title` is the headline when the page gives none. The box is
// attached to `window_label`.
Result<MessageBoxCall> read_message_box_call(const CommandArgs& args, const std::string& default_title,
                                             const std::string& window_label);

// The page's answer for the pressed button. A box closed without pressing one answers as
// its last button does, which is the cancelling one wherever the box has more than one.
std::string message_result(const std::vector<std::string>& results, std::optional<size_t> pressed);

}  // namespace lomis
