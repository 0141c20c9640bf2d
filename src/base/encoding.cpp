/*
 * Encodes and decodes base64 through libsodium's original, padded variant, and Z85 by hand. Every
 * base64 call first makes sure libsodium is initialised; when libsodium rejects a text,
 * base64_problem scans it again to put a reason in the error. Z85 reads each 4-byte group
 * big-endian as one number written as five base-85 digits, and decoding looks characters up in a
 * 256-entry table built once from the alphabet.
 */
#include "base/encoding.h"

#include <sodium.h>

#include <array>

#include "base/utf8.h"

namespace lomis {
namespace {

constexpr int kBase64Variant = sodium_base64_VARIANT_ORIGINAL;

constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// sodium_init() is safe to call from several threads; the static only spares
// the repeated calls.
void ensure_sodium_ready() {
  static const int result = sodium_init();
  (void)result;
}

bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// libsodium only says "no"; this says why, for the error text.
std::string base64_problem(std::string_view text) {
  const size_t data_end = text.find_last_not_of('=') + 1;  // 0 when all '=' (npos + 1)
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i < data_end) return "misplaced '=' padding in base64 text at offset " + std::to_string(i);
    if (text[i] != '=' && !is_base64_char(text[i])) {
      return "invalid character " + quoted_char_at(text, i) + " in base64 text at offset " + std::to_string(i);
    }
  }
  // For "QQ==" data_end is 2, so the two '=' are padding; "Q===" leaves three and is too much.
  if (text.size() - data_end > 2) return "too much '=' padding in base64 text";
  if (text.size() % 4 != 0) {
    return "base64 text length " + std::to_string(text.size()) + " is not a multiple of 4";
  }
  // Every earlier check passed, so the remaining reason given is non-zero unused bits.
  return "invalid base64 text: the bits after the last byte are not zero";
}

std::array<int8_t, 256> make_z85_values() {
  std::array<int8_t, 256> values{};
  // Bytes outside the 85-character alphabet keep -1, which z85_decode reports as an invalid
  // character.
  values.fill(-1);
  for (size_t i = 0; i < kZ85Alphabet.size(); ++i) {
    values[static_cast<uint8_t>(kZ85Alphabet[i])] = static_cast<int8_t>(i);
  }
  return values;
}

}  // namespace

std::string base64_encode(std::span<const uint8_t> bytes) {
  ensure_sodium_ready();
  // The length libsodium reports includes a terminating NUL, dropped by the resize below; empty
  // input gives 1 and so an empty string.
  const size_t size_with_nul = sodium_base64_encoded_len(bytes.size(), kBase64Variant);
  std::string text(size_with_nul, '\0');
  // libsodium gets a real pointer even for empty input, where bytes.data() may be null.
  static const uint8_t kNothing = 0;
  sodium_bin2base64(text.data(), text.size(), bytes.empty() ? &kNothing : bytes.data(), bytes.size(),
                    kBase64Variant);
  text.resize(size_with_nul - 1);
  return text;
}

Result<std::vector<uint8_t>> base64_decode(std::string_view text) {
  ensure_sodium_ready();
  // Room for every 4 characters as 3 bytes plus 3 spare: 8 characters give 9 bytes; the true
  // length comes back in length.
  std::vector<uint8_t> bytes(text.size() / 4 * 3 + 3);
  size_t length = 0;
  // No characters to ignore and no end pointer: libsodium then fails unless the whole text is
  // valid base64.
  const int result = sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                                       nullptr, kBase64Variant);
  if (result != 0) return fail(base64_problem(text));
  bytes.resize(length);
  return bytes;
}

Result<std::string> z85_encode(std::span<const uint8_t> bytes) {
  if (bytes.size() % 4 != 0) {
    return fail("Z85 input length " + std::to_string(bytes.size()) + " is not a multiple of 4");
  }
  std::string text;
  text.reserve(bytes.size() / 4 * 5);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t value = uint32_t{bytes[i]} << 24 | uint32_t{bytes[i + 1]} << 16 | uint32_t{bytes[i + 2]} << 8 |
                     uint32_t{bytes[i + 3]};
    char group[5];
    // Least significant digit last: bytes 0,0,0,1 give value 1 and the group "00001".
    for (int digit = 4; digit >= 0; --digit) {
      group[digit] = kZ85Alphabet[value % 85];
      value /= 85;
    }
    text.append(group, 5);
  }
  return text;
}

Result<std::vector<uint8_t>> z85_decode(std::string_view text) {
  static const std::array<int8_t, 256> kValues = make_z85_values();
  if (text.size() % 5 != 0) {
    return fail("Z85 text length " + std::to_string(text.size()) + " is not a multiple of 5");
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 5 * 4);
  for (size_t i = 0; i < text.size(); i += 5) {
    // 64 bits because five digits can exceed 2^32 before the range check below.
    uint64_t value = 0;
    for (size_t k = i; k < i + 5; ++k) {
      const int8_t digit = kValues[static_cast<uint8_t>(text[k])];
      if (digit < 0) {
        return fail("invalid character " + quoted_char_at(text, k) + " in Z85 text at offset " + std::to_string(k));
      }
      value = value * 85 + static_cast<uint64_t>(digit);
    }
    // Five characters reach 85^5 - 1, above what four bytes hold; such a
    // group has no byte form and would otherwise wrap silently.
    if (value > 0xFFFFFFFFu) {
      return fail("Z85 group at offset " + std::to_string(i) + " is out of range");
    }
    bytes.push_back(static_cast<uint8_t>(value >> 24));
    bytes.push_back(static_cast<uint8_t>(value >> 16));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
  }
  return bytes;
}

}  // namespace lomis
