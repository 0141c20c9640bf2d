#pragma once
// minisign secret-key files: generated, written (password-encrypted with
// scrypt exactly as minisign does, or unencrypted) and read back.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "update/minisign.h"

namespace lomis::release {

struct SecretKey {
  MinisignKeyId key_id{};
  std::array<uint8_t, 64> secret{};  // Ed25519 seed followed by the public key
};

SecretKey generate_secret_key();
MinisignPublicKey public_key_of(const SecretKey& key);

// With a password the key is encrypted; without, it is stored in the clear.
Result<std::string> format_secret_key(const SecretKey& key, const std::optional<std::string>& password);

// `ask_password` is called only for an encrypted key.
Result<SecretKey> parse_secret_key(std::string_view file_text,
                                   const std::function<Result<std::string>()>& ask_password);

}  // namespace lomis::release
