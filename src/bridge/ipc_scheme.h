#pragma once
// The "ipc" custom-scheme endpoint's wire format: how a request becomes an invoke request
// and how an answer becomes a response. Every answer carries the CORS headers.

#include <optional>
#include <string>

#include "base/result.h"
#include "bridge/invoke.h"
#include "platform/platform.h"

namespace lomis {

// The answer by method alone: OPTIONS (200, empty, Access-Control-Allow-Headers "*"),
// and 405 "only POST and OPTIONS are allowed" for anything but POST. Nothing for POST.
std::optional<platform::SchemeResponse> ipc_scheme_answer_by_method(const std::string& method);

// Reads a POST in the fixed order of checks: command from the path, content type,
// invoke key, Origin, callback, error, body. The error is the text of the first failed
// check, for ipc_scheme_failure.
Result<InvokeRequest> parse_ipc_scheme_request(const platform::SchemeRequest& request);

// 200 with Shell-Response "ok" or "error" and the content type of the answer.
platform::SchemeResponse ipc_scheme_answer(const InvokeResponse& response);

// A failed request: `status`, "text/plain", the text as body.
platform::SchemeResponse ipc_scheme_failure(int status, const std::string& text);

}  // namespace lomis
