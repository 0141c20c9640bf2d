#pragma once
// Reading text one character at a time, and naming a character in an error
// text without writing raw control bytes or broken UTF-8 into it.

#include <cstddef>
#include <string>
#include <string_view>

namespace lomis {

struct Utf8Char {
  // The code point; a byte that does not start a well-formed sequence stands
  // alone as 0x110000 + byte, a value no well-formed character can take.
  char32_t value;
  size_t length;  // bytes taken from the text, at least 1
  bool valid;
};

// Precondition: pos < text.size().
Utf8Char next_utf8_char(std::string_view text, size_t pos);

// The character at pos in single quotes, for error texts: 'x', 'é', or '\x0A'
// for a control byte or a byte of broken UTF-8.
std::string quoted_char_at(std::string_view text, size_t pos);

}  // namespace lomis
