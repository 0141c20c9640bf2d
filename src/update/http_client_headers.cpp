/*
 * Implements the header-list helpers. Names compare by folding only ASCII A to Z, so bytes from
 * 0x80 up must match exactly. Lookups scan the vector: last_header_value walks from the end, so a
 * repeated name yields its latest value. set_header rewrites the first match in place, then drops
 * the later duplicates.
 */
#include "update/http_client_headers.h"

#include <algorithm>

namespace lomis {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_token_char(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // The punctuation allowed in an HTTP token; a space, colon or quote makes a name invalid.
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Tab, and 0x20 upwards except DEL; the char is converted to unsigned char, so bytes 0x80 to 0xFF
// pass.
bool is_value_char(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7F); }

}  // namespace

// Lengths are compared first so std::equal never reads past the end of b.
bool same_header_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool has_header(const HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const HttpHeader& header) { return same_header_name(header.name, name); });
}

std::optional<std::string_view> last_header_value(const HttpHeaders& headers, std::string_view name) {
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    if (same_header_name(it->name, name)) return it->value;
  }
  return std::nullopt;
}

void set_header(HttpHeaders& headers, std::string name, std::string value) {
  auto first = std::find_if(headers.begin(), headers.end(),
                            [&](const HttpHeader& header) { return same_header_name(header.name, name); });
  if (first == headers.end()) {
    headers.push_back(HttpHeader{std::move(name), std::move(value)});
    return;
  }
  // The caller's spelling replaces the old one, so set_header(h, "accept", v) turns an "Accept"
  // entry into "accept".
  first->name = std::move(name);
  first->value = std::move(value);
  // first->name now holds the moved name, so it feeds the comparison instead of the moved-from
  // `name`; first stays valid because remove_if only shifts later elements.
  headers.erase(std::remove_if(std::next(first), headers.end(),
                               [&](const HttpHeader& header) { return same_header_name(header.name, first->name); }),
                headers.end());
}

Status validate_header(std::string_view name, std::string_view value) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(c); })) {
    return fail("invalid HTTP header name `" + std::string(name) + "`");
  }
  if (!std::all_of(value.begin(), value.end(), [](char c) { return is_value_char(c); })) {
    return fail("invalid HTTP header value for `" + std::string(name) + "`: control characters are not allowed");
  }
  return {};
}

}  // namespace lomis
