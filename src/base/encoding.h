#pragma once
// Binary-to-text encodings: base64 (standard alphabet, padded) for keys and
// signatures, Z85 for the per-run invoke key.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lomis {

std::string base64_encode(std::span<const uint8_t> bytes);

// Strict: padding required, no blanks or line breaks, unused bits zero.
Result<std::vector<uint8_t>> base64_decode(std::string_view text);

// ZeroMQ Z85: every 4 bytes, read big-endian, become 5 characters. The input
// length must be a multiple of 4.
Result<std::string> z85_encode(std::span<const uint8_t> bytes);

// The text length must be a multiple of 5, and every group must stand for a
// value below 2^32.
Result<std::vector<uint8_t>> z85_decode(std::string_view text);

}  // namespace lomis
