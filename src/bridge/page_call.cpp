/*
 * Delivers a call's single answer and finds request headers by name, ignoring case.
 */
#include "bridge/page_call.h"

#include <strings.h>

namespace lomis {

void CallAnswer::send(InvokeResponse response) {
  // The atomic exchange lets only the first sender, on any thread, go on; later answers return
  // here.
  if (answered_.exchange(true)) return;
  InvokeResponder responder = std::move(responder_);
  responder_ = nullptr;
  if (responder) responder(std::move(response));
}

std::string PageCall::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
  }
  return {};
}

}  // namespace lomis
