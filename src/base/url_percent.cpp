/*
 * Percent-encoding, percent-decoding and UTF-8 repair for the URL parser. The membership of each
 * byte in each encode set is computed once at compile time into a 256-entry table of bit masks, so
 * testing a byte during encoding is one lookup. The encoder copies runs of unescaped bytes with
 * single appends. Decoding and repair work on raw bytes and take no set.
 */
#include "base/url_percent.h"

#include <array>
#include <cstdint>

namespace lomis::url_detail {
namespace {

// True when the byte appears anywhere in `bytes`; the cast back to char lets a byte above 0x7F
// match as well.
constexpr bool is_one_of(unsigned char byte, std::string_view bytes) {
  return bytes.find(static_cast<char>(byte)) != std::string_view::npos;
}

// The sets as the URL grammar defines them, each in terms of a smaller one.
constexpr bool in_c0_control_set(unsigned char byte) { return byte < 0x20 || byte > 0x7E; }
constexpr bool in_fragment_set(unsigned char byte) {
  return in_c0_control_set(byte) || is_one_of(byte, " \"<>`");
}
constexpr bool in_query_set(unsigned char byte) {
  return in_c0_control_set(byte) || is_one_of(byte, " \"#<>");
}
constexpr bool in_special_query_set(unsigned char byte) { return in_query_set(byte) || byte == '\''; }
// The path set is the query set plus ?, `, { and }, so a '#' in a path is encoded by way of the
// query set.
constexpr bool in_path_set(unsigned char byte) { return in_query_set(byte) || is_one_of(byte, "?`{}"); }
constexpr bool in_userinfo_set(unsigned char byte) {
  return in_path_set(byte) || is_one_of(byte, "/:;=@[\\]^|");
}

// Bit n of an entry set: the byte belongs to EncodeSet n.
constexpr std::array<uint8_t, 256> make_encode_table() {
  // Zero-initialized, so a byte in no set gets entry 0 and every set copies it as it is.
  std::array<uint8_t, 256> table{};
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<unsigned char>(value);
    // The order must match the EncodeSet enumerators, because the index here becomes the bit that
    // percent_encode_append picks by shifting with the enumerator's value.
    const bool member[] = {in_c0_control_set(byte), in_fragment_set(byte), in_query_set(byte),
                           in_special_query_set(byte), in_path_set(byte), in_userinfo_set(byte)};
    for (int set = 0; set < 6; ++set) {
      if (member[set]) table[byte] |= static_cast<uint8_t>(1u << set);
    }
  }
  return table;
}

constexpr std::array<uint8_t, 256> kEncodeTable = make_encode_table();

constexpr char kHexUpper[] = "0123456789ABCDEF";

}  // namespace

void percent_encode_append(std::string& out, std::string_view text, EncodeSet set) {
  // For example, EncodeSet::path is enumerator 4, which gives mask 0x10.
  const uint8_t mask = static_cast<uint8_t>(1u << static_cast<int>(set));
  size_t run_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((kEncodeTable[byte] & mask) == 0) continue;
    // Flushes the bytes since the last escape before writing this one; "a b" with the query set
    // appends "a", then "%20", and the tail "b" comes from the final append.
    out.append(text.substr(run_start, i - run_start));
    const char escape[3] = {'%', kHexUpper[byte >> 4], kHexUpper[byte & 0xF]};
    out.append(escape, 3);
    run_start = i + 1;
  }
  // The run after the last escaped byte, or the whole text when no byte was escaped.
  out.append(text.substr(run_start));
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the '%', so "%4" at the end of the text and "%G1" are copied as
    // they are.
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) &&
        is_ascii_hex_digit(text[i + 2])) {
      out.push_back(static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2])));
      // Skips the two hex digits just consumed.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

namespace {

// Length of the well-formed sequence at `pos`, or the length of its longest
// well-formed prefix negated (at least -1) when it is broken.
int utf8_sequence_length(std::string_view text, size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return 1;
  int needed = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  // Leads 0x80 through 0xC1 and 0xF5 and above fall through to the -1 case.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    // These narrowed second-byte bounds reject overlong three-byte forms (E0) and surrogates (ED);
    // the F0 and F4 cases likewise reject overlong forms and values above U+10FFFF.
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k <= needed; ++k) {
    // A sequence cut off by the end of the text counts the bytes present as its broken prefix, so
    // "\xE2\x82" at the end gives -2.
    if (pos + k >= text.size()) return -k;
    const auto byte = static_cast<unsigned char>(text[pos + k]);
    if (byte < lower || byte > upper) return -k;
    // Only the second byte has a narrowed range; every later continuation byte takes the full 0x80
    // to 0xBF.
    lower = 0x80;
    upper = 0xBF;
  }
  return needed + 1;
}

}  // namespace

std::optional<std::string> repair_utf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    // The first pass only looks for the first broken sequence, so well-formed text returns without
    // allocating.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const int length = utf8_sequence_length(text, pos);
    if (length < 0) break;
    pos += static_cast<size_t>(length);
  }
  // Reaching the end means no sequence was broken.
  if (pos == text.size()) return std::nullopt;

  std::string out(text.substr(0, pos));
  while (pos < text.size()) {
    const int length = utf8_sequence_length(text, pos);
    if (length > 0) {
      out.append(text.substr(pos, static_cast<size_t>(length)));
      pos += static_cast<size_t>(length);
    } else {
      // The whole broken prefix becomes one replacement character, so "a\xC3(" turns into "a",
      // U+FFFD, "(".
      out.append("\xEF\xBF\xBD");
      pos += static_cast<size_t>(-length);
    }
  }
  return out;
}

}  // namespace lomis::url_detail
