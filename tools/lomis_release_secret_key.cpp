/*
 * Builds, encrypts, parses and decrypts secret keys in minisign's file format with libsodium. A
 * key is a 158-byte record of algorithm tags, salt, scrypt limits, key id, the 64-byte signing key
 * and a checksum, base64-encoded on the line after a comment line. With a password the last 104
 * bytes are XORed with an scrypt-derived stream; parse_secret_key undoes that and then checks the
 * checksum, which is how a wrong password is detected.
 */
#include "lomis_release_secret_key.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "base/encoding.h"

namespace lomis::release {
namespace {

// Byte layout of the decoded key line, as minisign writes it.
constexpr size_t kSignatureAlgorithmAt = 0;
constexpr size_t kKdfAlgorithmAt = 2;
constexpr size_t kChecksumAlgorithmAt = 4;
constexpr size_t kSaltAt = 6;
constexpr size_t kOpsLimitAt = 38;
constexpr size_t kMemLimitAt = 46;
constexpr size_t kKeyIdAt = 54;  // key id, secret key and checksum are what the password encrypts
constexpr size_t kSecretAt = 62;
constexpr size_t kChecksumAt = 126;
constexpr size_t kKeyBytes = 158;
// 104 bytes: 8 of key id, 64 of secret key and 32 of checksum.
constexpr size_t kEncryptedBytes = kKeyBytes - kKeyIdAt;

// minisign's choice, so that its keys and ours cost the same to attack.
constexpr uint64_t kOpsLimit = crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE;
constexpr uint64_t kMemLimit = crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE;

constexpr std::string_view kNotASecretKey = "the file is not a minisign secret key";

using KeyBytes = std::array<uint8_t, kKeyBytes>;

// Little-endian: byte at holds the lowest 8 bits.
void put_le64(KeyBytes& bytes, size_t at, uint64_t value) {
  for (size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t get_le64(const std::vector<uint8_t>& bytes, size_t at) {
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i) value |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
  return value;
}

// A 32-byte unkeyed BLAKE2b hash (crypto_generichash) over the 2 signature-algorithm bytes, the
// 8-byte key id and the 64-byte secret key.
std::array<uint8_t, 32> checksum(const uint8_t* algorithm, const uint8_t* key_id, const uint8_t* secret) {
  std::array<uint8_t, 32> digest{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, digest.size());
  crypto_generichash_update(&state, algorithm, 2);
  crypto_generichash_update(&state, key_id, 8);
  crypto_generichash_update(&state, secret, 64);
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

// XORs the password-derived stream over the encrypted part, which both
// encrypts and decrypts.
Status apply_password(uint8_t* encrypted_part, const std::string& password, const uint8_t* salt, uint64_t ops_limit,
                      uint64_t mem_limit) {
  std::array<uint8_t, kEncryptedBytes> stream{};
  if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(), password.size(), salt,
                                         ops_limit, mem_limit) != 0) {
    return fail("cannot derive a key from the password (not enough memory?)");
  }
  // XOR is its own inverse, so applying the same stream twice restores the bytes.
  for (size_t i = 0; i < stream.size(); ++i) encrypted_part[i] ^= stream[i];
  sodium_memzero(stream.data(), stream.size());
  return {};
}

}  // namespace

SecretKey generate_secret_key() {
  // generate_secret_key cannot report an error, so a failed start ends the process.
  if (sodium_init() < 0) std::abort();
  SecretKey key;
  std::array<uint8_t, 32> public_key{};
  // The public key is not kept: libsodium's Ed25519 secret key already ends with it, which
  // public_key_of reads back.
  crypto_sign_keypair(public_key.data(), key.secret.data());
  // The key id is random, not derived from the key.
  randombytes_buf(key.key_id.data(), key.key_id.size());
  return key;
}

MinisignPublicKey public_key_of(const SecretKey& key) {
  MinisignPublicKey public_key;
  public_key.key_id = key.key_id;
  std::copy_n(key.secret.begin() + 32, 32, public_key.key.begin());
  return public_key;
}

Result<std::string> format_secret_key(const SecretKey& key, const std::optional<std::string>& password) {
  if (sodium_init() < 0) return fail("cannot start libsodium");
  // Zero-initialised, so an unencrypted key keeps zero KDF tag, salt and limits.
  KeyBytes bytes{};
  bytes[kSignatureAlgorithmAt] = 'E';
  bytes[kSignatureAlgorithmAt + 1] = 'd';
  bytes[kChecksumAlgorithmAt] = 'B';
  bytes[kChecksumAlgorithmAt + 1] = '2';
  std::copy(key.key_id.begin(), key.key_id.end(), bytes.begin() + kKeyIdAt);
  std::copy(key.secret.begin(), key.secret.end(), bytes.begin() + kSecretAt);
  // The checksum is taken before encryption, over the plain key id and secret.
  const auto sum = checksum(bytes.data(), key.key_id.data(), key.secret.data());
  std::copy(sum.begin(), sum.end(), bytes.begin() + kChecksumAt);
  if (password) {
    bytes[kKdfAlgorithmAt] = 'S';
    bytes[kKdfAlgorithmAt + 1] = 'c';
    // A fresh salt each time, so the same password gives a different stream for every key file.
    randombytes_buf(bytes.data() + kSaltAt, crypto_pwhash_scryptsalsa208sha256_SALTBYTES);
    put_le64(bytes, kOpsLimitAt, kOpsLimit);
    put_le64(bytes, kMemLimitAt, kMemLimit);
    auto encrypted = apply_password(bytes.data() + kKeyIdAt, *password, bytes.data() + kSaltAt, kOpsLimit, kMemLimit);
    if (!encrypted) return std::unexpected(encrypted.error());
  }
  // The comment line says whether the key is encrypted; parse_secret_key ignores it.
  std::string text = std::string("untrusted comment: minisign ") + (password ? "encrypted " : "") + "secret key\n" +
                     base64_encode(bytes) + "\n";
  sodium_memzero(bytes.data(), bytes.size());
  return text;
}

Result<SecretKey> parse_secret_key(std::string_view file_text,
                                   const std::function<Result<std::string>()>& ask_password) {
  if (sodium_init() < 0) return fail("cannot start libsodium");
  const size_t first_end = file_text.find('\n');
  if (first_end == std::string_view::npos) return fail(std::string(kNotASecretKey));
  // Only the second line holds the key; whatever follows it is ignored.
  std::string_view line = file_text.substr(first_end + 1);
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  auto decoded = base64_decode(line);
  if (!decoded || decoded->size() != kKeyBytes) return fail(std::string(kNotASecretKey));
  std::vector<uint8_t>& bytes = *decoded;
  if (bytes[kSignatureAlgorithmAt] != 'E' || bytes[kSignatureAlgorithmAt + 1] != 'd' ||
      bytes[kChecksumAlgorithmAt] != 'B' || bytes[kChecksumAlgorithmAt + 1] != '2') {
    return fail(std::string(kNotASecretKey));
  }

  const bool encrypted = bytes[kKdfAlgorithmAt] == 'S' && bytes[kKdfAlgorithmAt + 1] == 'c';
  const bool plain = bytes[kKdfAlgorithmAt] == 0 && bytes[kKdfAlgorithmAt + 1] == 0;
  // The KDF tag must be either the scrypt one or all zero.
  if (!encrypted && !plain) return fail("the secret key is protected by an unsupported key derivation");
  if (encrypted) {
    auto password = ask_password();
    if (!password) return std::unexpected(password.error());
    // Limits come from the file, so keys written with other limits still decrypt.
    auto decrypted = apply_password(bytes.data() + kKeyIdAt, *password, bytes.data() + kSaltAt,
                                    get_le64(bytes, kOpsLimitAt), get_le64(bytes, kMemLimitAt));
    sodium_memzero(password->data(), password->size());
    if (!decrypted) return std::unexpected(decrypted.error());
  }

  // After decryption the checksum must match; a wrong password's stream leaves bytes that fail it.
  const auto sum = checksum(bytes.data(), bytes.data() + kKeyIdAt, bytes.data() + kSecretAt);
  // Unencrypted keys written by older minisign releases carry no checksum.
  const bool no_checksum =
      plain && std::all_of(bytes.begin() + kChecksumAt, bytes.end(), [](uint8_t b) { return b == 0; });
  if (!no_checksum && !std::equal(sum.begin(), sum.end(), bytes.begin() + kChecksumAt)) {
    // Zeroed before returning, so no decrypted bytes outlive the failure.
    sodium_memzero(bytes.data(), bytes.size());
    return fail(encrypted ? "wrong password for that secret key" : "the secret key is damaged (checksum mismatch)");
  }
  SecretKey key;
  std::copy_n(bytes.begin() + kKeyIdAt, 8, key.key_id.begin());
  std::copy_n(bytes.begin() + kSecretAt, 64, key.secret.begin());
  sodium_memzero(bytes.data(), bytes.size());
  return key;
}

}  // namespace lomis::release
