// Arbitrary bytes as a request to the "ipc" scheme: the first line is the method, the
// second the URL, then "Name: value" header lines up to an empty line, then the body.
// Reading it must never crash, and every answer must carry the CORS headers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/ipc_scheme.h"

namespace {

std::string_view next_line(std::string_view& rest) {
  const size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

void check_cors(const lomis::platform::SchemeResponse& response) {
  bool allow_origin = false;
  bool expose = false;
  for (const auto& [name, value] : response.headers) {
    allow_origin = allow_origin || (name == "Access-Control-Allow-Origin" && value == "*");
    expose = expose || (name == "Access-Control-Expose-Headers" && value == "Shell-Response");
  }
  if (!allow_origin || !expose) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  lomis::platform::SchemeRequest request;
  request.webview_label = "main";
  request.method = next_line(rest);
  request.url = next_line(rest);
  while (!rest.empty()) {
    std::string_view line = next_line(rest);
    if (line.empty()) break;
    const size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
    request.headers.emplace_back(name, value);
  }
  request.body.assign(rest.begin(), rest.end());

  if (auto answer = lomis::ipc_scheme_answer_by_method(request.method)) {
    check_cors(*answer);
    return 0;
  }
  auto parsed = lomis::parse_ipc_scheme_request(request);
  if (!parsed) {
    check_cors(lomis::ipc_scheme_failure(500, parsed.error().message));
    return 0;
  }
  if (const auto* json = std::get_if<lomis::OrderedJson>(&parsed->body)) {
    check_cors(lomis::ipc_scheme_answer(lomis::InvokeResponse::ok(*json)));
  } else {
    check_cors(lomis::ipc_scheme_answer(lomis::InvokeResponse::ok_bytes(std::get<lomis::Bytes>(parsed->body))));
  }
  return 0;
}
