/*
 * Builds the request for a manifest. The endpoint's template variables are filled with the
 * percent-encoded current version, the target, the arch and the bundle kind, and the result is
 * parsed as a URL again. The caller's headers gain a default Accept.
 */
#include "update/update_check_request.h"

#include <utility>

namespace lomis {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a value that itself contains the placeholder is
  // not replaced a second time and the loop ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string encode_version_for_url(std::string_view version_text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : version_text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x1F || byte == 0x7F || byte == '+' || byte >= 0x80) {
      encoded += '%';
      // The high nibble comes first, then the low one: '+' (0x2B) becomes "%2B".
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

Result<Url> endpoint_request_url(const Url& endpoint, const UpdateCheckContext& context) {
  const std::string version = encode_version_for_url(context.current_version.to_string());
  const std::string target = effective_target(context);
  // An absent bundle kind is substituted as empty text, so "{{bundle_type}}" simply vanishes from
  // the URL.
  const std::string bundle_kind = context.bundle_kind.value_or("");
  const std::pair<std::string_view, std::string_view> variables[] = {
      {"current_version", version},
      {"target", target},
      {"arch", context.arch},
      {"bundle_type", bundle_kind},
  };

  std::string text = endpoint.href();
  for (const auto& [name, value] : variables) {
    replace_all(text, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  for (const auto& [name, value] : variables) {
    replace_all(text, "{{" + std::string(name) + "}}", value);
  }
  // When the substituted values produce text that is not a URL, the error comes from this parse.
  return Url::parse(text);
}

HttpHeaders manifest_request_headers(const HttpHeaders& extra) {
  HttpHeaders headers = extra;
  // An Accept header the caller set is kept as given and not doubled.
  if (!has_header(headers, "Accept")) headers.push_back(HttpHeader{"Accept", "application/json"});
  return headers;
}

}  // namespace lomis
