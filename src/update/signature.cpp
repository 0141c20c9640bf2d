#include "update/signature.h"

#include <string>

#include "base/encoding.h"
#include "base/utf8.h"
#include "update/minisign.h"

namespace lomis {
namespace {

bool is_utf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Char c = next_utf8_char(text, pos);
    if (!c.valid) return false;
    pos += c.length;
  }
  return true;
}

// The manifest and the settings carry whole minisign files in base64; a value
// pasted from the wrong place (a bare key line, a file name) usually fails here,
// so the message says what is expected.
Result<std::string> decode_minisign_text(std::string_view base64_text) {
  auto bytes = base64_decode(base64_text);
  if (!bytes) return std::unexpected(bytes.error());
  std::string text(bytes->begin(), bytes->end());
  if (!is_utf8(text)) {
    return fail("Failed to decode the signature \"" + std::string(base64_text) +
                "\": it should be a valid base64 string, and it must be the contents of the `.sig` file "
                "produced by the packaging tool, as a string");
  }
  return text;
}

}  // namespace

Status verify_update_signature(std::span<const uint8_t> data, std::string_view signature_base64,
                               std::string_view pubkey_base64) {
  auto key_text = decode_minisign_text(pubkey_base64);
  if (!key_text) return std::unexpected(key_text.error());
  auto key = parse_minisign_public_key(*key_text);
  if (!key) return std::unexpected(key.error());

  auto signature_text = decode_minisign_text(signature_base64);
  if (!signature_text) return std::unexpected(signature_text.error());
  auto signature = parse_minisign_signature(*signature_text);
  if (!signature) return std::unexpected(signature.error());

  return verify_minisign(data, *signature, *key);
}

}  // namespace lomis
