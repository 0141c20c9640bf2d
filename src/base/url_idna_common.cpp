#include "base/url_idna_common.h"

#include <array>

#include "base/url_percent.h"

namespace lomis::url_detail {
namespace {

// Letters that mapping at most lower-cases (by the offset given), that are not
// combining marks and that nothing composes with.
struct CommonLetters {
  char32_t first;
  char32_t last;
  char32_t lower_case_offset;
};

constexpr std::array<CommonLetters, 14> kCommonLetters = {{
    {0x00C0, 0x00D6, 0x20},  // Latin-1 capitals, without the multiplication sign
    {0x00D8, 0x00DE, 0x20},
    {0x00DF, 0x00F6, 0},     // Latin-1 small letters (ß included), without the division sign
    {0x00F8, 0x00FF, 0},
    {0x0391, 0x03A1, 0x20},  // Greek capitals
    {0x03A3, 0x03A9, 0x20},
    {0x03B1, 0x03C9, 0},     // Greek small letters, final sigma included
    {0x0400, 0x040F, 0x50},  // Cyrillic capitals
    {0x0410, 0x042F, 0x20},
    {0x0430, 0x045F, 0},     // Cyrillic small letters
    {0x3041, 0x3096, 0},     // Hiragana
    {0x30A1, 0x30FA, 0},     // Katakana
    {0x4E00, 0x9FA5, 0},     // CJK unified ideographs
    {0xAC00, 0xD7A3, 0},     // Hangul syllables
}};

}  // namespace

std::optional<std::u32string> map_common_label(std::string_view label) {
  std::u32string mapped;
  for (size_t i = 0; i < label.size();) {
    const auto lead = static_cast<unsigned char>(label[i]);
    char32_t c = 0;
    size_t length = 1;
    if (lead < 0x80) {
      c = static_cast<char32_t>(ascii_lower(static_cast<char>(lead)));
    } else if (lead >= 0xC0 && lead < 0xE0 && i + 1 < label.size()) {
      c = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(label[i + 1]) & 0x3Fu);
      length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0 && i + 2 < label.size()) {
      c = ((lead & 0x0Fu) << 12) | ((static_cast<unsigned char>(label[i + 1]) & 0x3Fu) << 6) |
          (static_cast<unsigned char>(label[i + 2]) & 0x3Fu);
      length = 3;
    } else {
      return std::nullopt;
    }
    if (c >= 0x80) {
      const CommonLetters* range = nullptr;
      for (const CommonLetters& letters : kCommonLetters) {
        if (c >= letters.first && c <= letters.last) range = &letters;
      }
      if (range == nullptr) return std::nullopt;
      c += range->lower_case_offset;
    }
    mapped.push_back(c);
    i += length;
  }
  return mapped;
}

}  // namespace lomis::url_detail
