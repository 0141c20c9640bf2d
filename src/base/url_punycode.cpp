/*
 * Converts between the code points of a domain label and its Punycode text. Both directions share
 * the bias adaptation in `adapt` and the digit threshold in `threshold`. Each checks for 32-bit
 * overflow before a multiply or add and returns nullopt instead of wrapping. Decoding reads the
 * basic code points before the last '-' and then inserts each decoded code point at its computed
 * position. Encoding writes the basic code points, then handles the larger ones in ascending
 * order, writing each gap as a variable-length number.
 */
#include "base/url_punycode.h"

#include <cstdint>
#include <limits>

namespace lomis::url_detail {
namespace {

constexpr uint32_t kBase = 36;
constexpr uint32_t kTMin = 1;
constexpr uint32_t kTMax = 26;
constexpr uint32_t kSkew = 38;
constexpr uint32_t kDamp = 700;
constexpr uint32_t kInitialBias = 72;
constexpr uint32_t kInitialN = 128;
constexpr uint32_t kMaxInt = std::numeric_limits<uint32_t>::max();

// Decoding inserts each code point into the middle of the output, and
// encoding scans the whole label once per distinct code point: both are
// quadratic in the label's length. A DNS label is at most 63 bytes, so a far
// larger bound still serves any real host at once and stops a hostile one.
constexpr size_t kMaxEncodedLength = 4096;
constexpr size_t kMaxLabelLength = 4096;

// Example: a first call with delta 700 and one code point gives 700/700 = 1, plus 1/1 makes 2,
// which is below the loop bound of 455, so the new bias is 0 + 36*2/(2+38) = 1.
uint32_t adapt(uint32_t delta, uint32_t num_points, bool first_time) {
  delta = first_time ? delta / kDamp : delta / 2;
  delta += delta / num_points;
  uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// Letters of either case map to 0 through 25, and digits map to 26 through 35.
std::optional<uint32_t> digit_value(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A');
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0' + 26);
  return std::nullopt;
}

// Always writes lower case, so the encoder's output is lower case even though the decoder also
// accepts upper-case letters.
char digit_char(uint32_t digit) {
  return digit < 26 ? static_cast<char>('a' + digit) : static_cast<char>('0' + digit - 26);
}

// Clamped to the range 1 to 26; with the initial bias of 72, k = 36 and k = 72 give 1, and k = 108
// gives 26.
uint32_t threshold(uint32_t k, uint32_t bias) {
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

}  // namespace

std::optional<std::u32string> punycode_decode(std::string_view encoded) {
  if (encoded.size() > kMaxEncodedLength) return std::nullopt;
  std::u32string output;
  // A delimiter in the first position separates no basic code points; it is
  // still a delimiter, as browsers read it, not a digit.
  const size_t delimiter = encoded.rfind('-');
  size_t in = 0;
  // Without a '-', every character is a digit and the output starts empty.
  if (delimiter != std::string_view::npos) {
    for (size_t i = 0; i < delimiter; ++i) {
      const auto c = static_cast<unsigned char>(encoded[i]);
      if (c >= 0x80) return std::nullopt;
      output.push_back(c);
    }
    in = delimiter + 1;
  }
  uint32_t n = kInitialN;
  uint32_t i = 0;
  uint32_t bias = kInitialBias;
  while (in < encoded.size()) {
    const uint32_t old_i = i;
    uint32_t w = 1;
    for (uint32_t k = kBase;; k += kBase) {
      // The input ended in the middle of a number.
      if (in >= encoded.size()) return std::nullopt;
      const auto digit = digit_value(encoded[in++]);
      if (!digit) return std::nullopt;
      // Checked before the add, so i plus digit*w cannot go past the 32-bit maximum.
      if (*digit > (kMaxInt - i) / w) return std::nullopt;
      i += *digit * w;
      const uint32_t t = threshold(k, bias);
      if (*digit < t) break;
      if (w > kMaxInt / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    // One more than the current output size, because the new code point can go into any of those
    // positions.
    const auto length = static_cast<uint32_t>(output.size() + 1);
    bias = adapt(i - old_i, length, old_i == 0);
    // i / length is how far n advances, and i % length is the position where the code point is
    // inserted.
    if (i / length > kMaxInt - n) return std::nullopt;
    n += i / length;
    i %= length;
    // Rejects values beyond Unicode and surrogates, which a u32string could hold but no label may
    // contain.
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    output.insert(output.begin() + i, static_cast<char32_t>(n));
    // The next delta counts from just after the inserted code point.
    ++i;
  }
  return output;
}

std::optional<std::string> punycode_encode(std::u32string_view label) {
  if (label.size() > kMaxLabelLength) return std::nullopt;
  std::string output;
  for (char32_t c : label) {
    if (c < 0x80) output.push_back(static_cast<char>(c));
  }
  const auto basic_count = static_cast<uint32_t>(output.size());
  uint32_t handled = basic_count;
  // With no basic code points no delimiter is written; the digits that follow are only letters and
  // digits, so the result then contains no '-'.
  if (basic_count > 0) output.push_back('-');
  uint32_t n = kInitialN;
  uint32_t delta = 0;
  uint32_t bias = kInitialBias;
  while (handled < label.size()) {
    // Finds the smallest code point not yet handled, which is at least n.
    uint32_t m = kMaxInt;
    for (char32_t c : label) {
      if (c >= n && c < m) m = c;
    }
    // delta grows by m - n for each of the handled + 1 positions; the overflow check comes first.
    if (m - n > (kMaxInt - delta) / (handled + 1)) return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : label) {
      // Each smaller code point passed so far adds one position to delta.
      if (c < n && ++delta == 0) return std::nullopt;
      if (c != n) continue;
      uint32_t q = delta;
      for (uint32_t k = kBase;; k += kBase) {
        const uint32_t t = threshold(k, bias);
        if (q < t) break;
        // Writes base-36 digits under a varying threshold until the remainder fits in a single
        // digit below t.
        output.push_back(digit_char(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      output.push_back(digit_char(q));
      bias = adapt(delta, handled + 1, handled == basic_count);
      delta = 0;
      ++handled;
    }
    // Moves past the code point n that was just handled.
    ++delta;
    ++n;
  }
  return output;
}

}  // namespace lomis::url_detail
