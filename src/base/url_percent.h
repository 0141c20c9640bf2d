#pragma once
// Percent-encoding and the byte-level helpers that the URL parser shares between
// its components. Input is UTF-8; a code point above U+007F is encoded byte by
// byte, which is the same as encoding its UTF-8 form.

#include <optional>
#include <string>
#include <string_view>

namespace lomis::url_detail {

// The bytes each part of a URL percent-encodes: c0_control for opaque hosts
// and paths, fragment, query (special_query adds the apostrophe for special
// schemes), path segments, and user name and password.
enum class EncodeSet : unsigned char {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
};

// Appends `text` to `out`, each byte of the set replaced by %XX (upper-case hex).
void percent_encode_append(std::string& out, std::string_view text, EncodeSet set);

// "%XX" with two hex digits becomes that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, the way a
// UTF-8 decoder repairs it; nullopt when the text is already well-formed.
std::optional<std::string> repair_utf8(std::string_view text);

inline bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex_digit(int c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int hex_digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace lomis::url_detail
