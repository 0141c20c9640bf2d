// Arbitrary bytes as a posted message: parsing must never crash; a message that parses is
// answered back with its own payload and command name, and a failure is reported to the
// console, as the message endpoint would.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/ipc_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto request = lomis::parse_ipc_message(text, "https://app.example.com/");
  if (!request) {
    if (lomis::console_error_script(request.error().message).empty()) std::abort();
    return 0;
  }
  const auto& payload = std::get<lomis::OrderedJson>(request->body);
  (void)lomis::ipc_message_answer_script(request->callback, request->error, lomis::InvokeResponse::ok(payload));
  (void)lomis::ipc_message_answer_script(request->callback, request->error,
                                         lomis::InvokeResponse::error_text(request->cmd));
  // The raw input as an answer's JSON text reaches the JSON.parse embedding when long enough.
  (void)lomis::run_callback_script(request->callback, text);
  return 0;
}
