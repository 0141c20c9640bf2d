/*
 * Decodes one UTF-8 character at a position and quotes a character for error texts. next_utf8_char
 * checks the lead byte, the continuation bytes and the decoded value. Any failure yields the lone
 * lead byte, so the caller moves forward one byte. quoted_char_at uses that result to choose
 * between the raw character and a hex escape.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstdio>

namespace lomis {
namespace {

Utf8Char lone_byte(uint8_t byte) { return {char32_t{0x110000} + byte, 1, false}; }

bool is_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

Utf8Char next_utf8_char(std::string_view text, size_t pos) {
  const auto lead = static_cast<uint8_t>(text[pos]);
  if (lead < 0x80) return {lead, 1, true};

  size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;  // below this the sequence is an overlong form
  // Leads 0xC0 and 0xC1 are accepted here, but their two-byte forms always decode below 0x80 and
  // fail the overlong check further down.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return lone_byte(lead);
  }
  // Fewer bytes are left than the lead announces.
  if (text.size() - pos < length) return lone_byte(lead);
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(text[pos + i]);
    if (!is_continuation(byte)) return lone_byte(lead);
    value = (value << 6) | (byte & 0x3F);
  }
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (value < smallest || value > 0x10FFFF || surrogate) return lone_byte(lead);
  return {value, length, true};
}

std::string quoted_char_at(std::string_view text, size_t pos) {
  const Utf8Char c = next_utf8_char(text, pos);
  const bool control = c.value < 0x20 || c.value == 0x7F;
  if (c.valid && !control) return "'" + std::string(text.substr(pos, c.length)) + "'";
  char escaped[8];
  // Only the first byte is shown, so broken input "\xC3(" at pos is quoted as '\xC3', and a
  // newline as '\x0A'.
  std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<uint8_t>(text[pos])));
  return "'" + std::string(escaped) + "'";
}

}  // namespace lomis
