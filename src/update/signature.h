#pragma once
// Proves that downloaded update bytes are the ones the release key signed.

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.h"

namespace lomis {

// `signature_base64` is the base64 of a whole minisign signature file and
// `pubkey_base64` the base64 of a whole minisign public-key file, exactly as the
// release manifest and the built-in settings carry them. Succeeds only when both
// the signature over the data and the global signature over the trusted comment
// verify with that key.
Status verify_update_signature(std::span<const uint8_t> data, std::string_view signature_base64,
                               std::string_view pubkey_base64);

}  // namespace lomis
