#include "bridge/header_values.h"

#include <algorithm>
#include <charconv>

namespace lomis {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

const std::string* find_header(const platform::HeaderList& headers, std::string_view name) {
  for (const auto& [header_name, value] : headers) {
    if (equals_ignoring_ascii_case(header_name, name)) return &value;
  }
  return nullptr;
}

bool is_visible_ascii(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

std::optional<uint32_t> parse_decimal_u32(std::string_view text) {
  // from_chars alone would accept a "-" for a signed type and stop at the first non-digit;
  // both must be refused here, so every byte is checked first.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace lomis
