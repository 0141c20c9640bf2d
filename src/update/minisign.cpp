/*
 * Reads and writes minisign public-key and signature files, and checks Ed25519 signatures with
 * libsodium. Parsing splits the text into lines, base64-decodes fixed lines to exact byte counts,
 * checks the two algorithm bytes, and copies the key id, key or signature from fixed offsets into
 * arrays. verify_minisign first compares key ids and then checks the data signature, over the
 * BLAKE2b-512 digest when the signature is prehashed. Finally it checks the global signature over
 * the signature bytes followed by the trusted comment. The format functions write the same layouts
 * back.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/encoding.h"

namespace lomis {
namespace {

// The decoded layouts are 2 algorithm bytes, 8 key-id bytes and then the 32-byte key (42 bytes in
// total) or the 64-byte signature (74 bytes in total).
constexpr size_t kPublicKeyBytes = 2 + 8 + 32;
constexpr size_t kSignatureBytes = 2 + 8 + 64;

std::unexpected<Error> invalid_encoding() { return fail(std::string(kMinisignInvalidEncoding)); }

// Splits at line feeds and drops one carriage return before each. A final
// line without its line feed still counts; the empty piece after a final line
// feed does not.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Examples: "a\r\nb" gives "a" and "b", and "\n\n" gives two empty lines.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

Result<std::vector<uint8_t>> decode_line(std::string_view line, size_t expected_size) {
  auto bytes = base64_decode(line);
  if (!bytes || bytes->size() != expected_size) return invalid_encoding();
  return std::move(*bytes);
}

// Only "Ed" (data signed directly) and "ED" (digest signed) are accepted.
bool is_supported_algorithm(uint8_t first, uint8_t second) { return first == 'E' && (second == 'd' || second == 'D'); }

// Copies exactly N bytes, so the source must hold at least N. The callers pass subspans of exactly
// N bytes taken from buffers whose sizes decode_line has already checked.
template <size_t N>
void copy_into(std::array<uint8_t, N>& target, std::span<const uint8_t> source) {
  std::copy_n(source.begin(), N, target.begin());
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key_line(std::string_view key_line) {
  auto bytes = decode_line(key_line, kPublicKeyBytes);
  if (!bytes) return std::unexpected(bytes.error());
  if (!is_supported_algorithm((*bytes)[0], (*bytes)[1])) return fail(std::string(kMinisignUnsupportedAlgorithm));
  MinisignPublicKey key;
  const std::span<const uint8_t> view(*bytes);
  copy_into(key.key_id, view.subspan(2, 8));
  copy_into(key.key, view.subspan(10, 32));
  return key;
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
  const auto lines = split_lines(file_text);
  if (lines.size() < 2) return invalid_encoding();
  return parse_minisign_public_key_line(lines[1]);
}

Result<MinisignSignature> parse_minisign_signature(std::string_view file_text) {
  const auto lines = split_lines(file_text);
  // The lines are the untrusted comment (unchecked), the signature, the trusted comment and the
  // global signature. Any lines after the fourth are ignored.
  if (lines.size() < 4) return invalid_encoding();
  auto signature_bytes = decode_line(lines[1], kSignatureBytes);
  if (!signature_bytes) return std::unexpected(signature_bytes.error());
  if (!lines[2].starts_with(kMinisignTrustedCommentPrefix)) return invalid_encoding();
  auto global_bytes = decode_line(lines[3], 64);
  if (!global_bytes) return std::unexpected(global_bytes.error());

  const std::span<const uint8_t> view(*signature_bytes);
  if (!is_supported_algorithm(view[0], view[1])) return fail(std::string(kMinisignUnsupportedAlgorithm));
  MinisignSignature signature;
  signature.prehashed = view[1] == 'D';
  copy_into(signature.key_id, view.subspan(2, 8));
  copy_into(signature.signature, view.subspan(10, 64));
  // The comment is stored without its prefix. This is the form that minisign_global_message signs
  // and that format_minisign_signature writes back after re-adding the prefix.
  signature.trusted_comment = std::string(lines[2].substr(kMinisignTrustedCommentPrefix.size()));
  copy_into(signature.global_signature, std::span<const uint8_t>(*global_bytes));
  return signature;
}

std::array<uint8_t, 64> minisign_prehash(std::span<const uint8_t> data) {
  std::array<uint8_t, 64> digest{};
  // With a 64-byte output and no key, crypto_generichash computes unkeyed BLAKE2b-512.
  crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
  return digest;
}

std::vector<uint8_t> minisign_global_message(const MinisignSignature& signature) {
  std::vector<uint8_t> message(signature.signature.size() + signature.trusted_comment.size());
  std::copy(signature.signature.begin(), signature.signature.end(), message.begin());
  std::copy(signature.trusted_comment.begin(), signature.trusted_comment.end(),
            message.begin() + static_cast<ptrdiff_t>(signature.signature.size()));
  return message;
}

Status verify_minisign(std::span<const uint8_t> data, const MinisignSignature& signature,
                       const MinisignPublicKey& key) {
  // sodium_init returns 1 when libsodium is already initialised and -1 only on failure, so calling
  // it on every verification is harmless.
  if (sodium_init() < 0) return fail(std::string(kMinisignVerificationFailed));
  // Comparing ids before any cryptography gives a wrong key its own message instead of a generic
  // verification failure.
  if (signature.key_id != key.key_id) return fail(std::string(kMinisignKeyMismatch));

  int data_result = 0;
  if (signature.prehashed) {
    const auto digest = minisign_prehash(data);
    data_result = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data());
  } else {
    data_result = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (data_result != 0) return fail(std::string(kMinisignVerificationFailed));

  const std::vector<uint8_t> global_message = minisign_global_message(signature);
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
                                  key.key.data()) != 0) {
    return fail(std::string(kMinisignVerificationFailed));
  }
  return {};
}

std::string minisign_key_id_hex(const MinisignKeyId& key_id) {
  std::string text;
  // The bytes are printed last to first, so an id stored as 01 02 03 04 05 06 07 08 shows as
  // "0807060504030201".
  for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", *byte);
    text += digits;
  }
  return text;
}

std::string format_minisign_public_key_line(const MinisignPublicKey& key) {
  std::vector<uint8_t> bytes{'E', 'd'};
  bytes.insert(bytes.end(), key.key_id.begin(), key.key_id.end());
  bytes.insert(bytes.end(), key.key.begin(), key.key.end());
  return base64_encode(bytes);
}

std::string format_minisign_public_key(const MinisignPublicKey& key) {
  return "untrusted comment: minisign public key " + minisign_key_id_hex(key.key_id) + "\n" +
         format_minisign_public_key_line(key) + "\n";
}

std::string format_minisign_signature(const MinisignSignature& signature, std::string_view untrusted_comment) {
  // The algorithm byte follows the prehashed flag, whereas key lines are always written as "Ed".
  std::vector<uint8_t> bytes{'E', static_cast<uint8_t>(signature.prehashed ? 'D' : 'd')};
  bytes.insert(bytes.end(), signature.key_id.begin(), signature.key_id.end());
  bytes.insert(bytes.end(), signature.signature.begin(), signature.signature.end());
  std::string text = "untrusted comment: ";
  text += untrusted_comment;
  text += "\n" + base64_encode(bytes) + "\n";
  text += kMinisignTrustedCommentPrefix;
  text += signature.trusted_comment;
  text += "\n" + base64_encode(signature.global_signature) + "\n";
  return text;
}

}  // namespace lomis
