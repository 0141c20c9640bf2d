#pragma once
// minisign's public-key and signature files: reading them, writing them, and
// checking a signature against a key. The updater and the release tool share
// this code so that both accept and refuse exactly the same files.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lomis {

inline constexpr std::string_view kMinisignInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kMinisignVerificationFailed = "The signature verification failed";
inline constexpr std::string_view kMinisignKeyMismatch =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kMinisignUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";

inline constexpr std::string_view kMinisignTrustedCommentPrefix = "trusted comment: ";

using MinisignKeyId = std::array<uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<uint8_t, 32> key{};
};

struct MinisignSignature {
  // true: the signature covers the BLAKE2b-512 digest of the data ("ED");
  // false: it covers the data itself ("Ed").
  bool prehashed = true;
  MinisignKeyId key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<uint8_t, 64> global_signature{};
};

// The whole two-line file. Lines end with "\n", optionally preceded by "\r";
// the last line may lack its line feed.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);
// Only the key line, as `minisign -P` takes it.
Result<MinisignPublicKey> parse_minisign_public_key_line(std::string_view key_line);
// The whole four-line file.
Result<MinisignSignature> parse_minisign_signature(std::string_view file_text);

// Both the signature over `data` and the global signature over the signature
// bytes and the trusted comment must verify with `key`.
Status verify_minisign(std::span<const uint8_t> data, const MinisignSignature& signature, const MinisignPublicKey& key);

// The text after "minisign public key ", as minisign shows key ids: the id read
// as a little-endian number, in upper-case hexadecimal.
std::string minisign_key_id_hex(const MinisignKeyId& key_id);
// The key line alone (base64 of "Ed", key id, key).
std::string format_minisign_public_key_line(const MinisignPublicKey& key);
std::string format_minisign_public_key(const MinisignPublicKey& key);
std::string format_minisign_signature(const MinisignSignature& signature, std::string_view untrusted_comment);

// What the global signature covers: the signature bytes, then the trusted comment.
std::vector<uint8_t> minisign_global_message(const MinisignSignature& signature);

// The 64-byte BLAKE2b digest that prehashed signatures cover.
std::array<uint8_t, 64> minisign_prehash(std::span<const uint8_t> data);

}  // namespace lomis
