/*
 * Implements the sign subcommand, which produces a minisign signature file for one file. It reads
 * the options, loads the secret key (asking for a password only when the key is encrypted) and
 * memory-maps the file. It then signs either the file's BLAKE2b-512 prehash or, with -l, the raw
 * bytes, and adds a global signature over that signature and the trusted comment. The finished
 * signature is checked against the key's own public key before it is written atomically.
 */
#include <sodium.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "lomis_release_command.h"
#include "lomis_release_files.h"
#include "lomis_release_password.h"
#include "lomis_release_secret_key.h"

namespace lomis::release {
namespace {

constexpr std::string_view kHelp =
    "Usage: lomis-release sign -s SECFILE -m FILE [-x SIGFILE] [-t COMMENT] [-l]\n"
    "\n"
    "Signs FILE with the secret key, as minisign does.\n"
    "\n"
    "  -s SECFILE  the secret key (asks for its password when it has one)\n"
    "  -m FILE     the file to sign, usually the update archive\n"
    "  -x SIGFILE  where to write the signature (default: FILE.minisig)\n"
    "  -t COMMENT  the trusted comment (default: the time and the file name)\n"
    "  -l          legacy signature over the file itself instead of its BLAKE2b-512 hash\n"
    "\n"
    "The base64 of the signature file is what a release manifest carries.\n";

// libsodium's detached Ed25519 signing takes the 64-byte secret (seed then public key) and always
// yields 64 bytes, so the length out-parameter is passed as null.
std::array<uint8_t, 64> sign_bytes(std::span<const uint8_t> message, const SecretKey& key) {
  std::array<uint8_t, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), key.secret.data());
  return signature;
}

// The comment fields are tab-separated; for example, "/tmp/app.tar" signed with prehashing gives
// "timestamp:N\tfile:app.tar\thashed", where N is the current Unix time in seconds.
std::string default_trusted_comment(const std::string& file, bool prehashed) {
  return "timestamp:" + std::to_string(std::time(nullptr)) +
         "\tfile:" + std::filesystem::path(file).filename().string() + (prehashed ? "\thashed" : "");
}

Status sign(const ParsedOptions& options) {
  auto secret_path = required(options, "-s");
  if (!secret_path) return std::unexpected(secret_path.error());
  auto file = required(options, "-m");
  if (!file) return std::unexpected(file.error());
  const std::string signature_path = options.value("-x") ? *options.value("-x") : *file + ".minisig";
  // Prehashing is the default; only the -l flag selects the legacy signature over the whole file.
  const bool prehashed = !options.has("-l");
  const std::string comment = options.value("-t") ? *options.value("-t") : default_trusted_comment(*file, prehashed);
  // The trusted comment must fit on one line, so any CR or LF is rejected, whether it came from -t
  // or from the default.
  if (comment.find_first_of("\r\n") != std::string::npos) return fail("the trusted comment must be one line");

  auto secret_text = read_text_file(*secret_path);
  if (!secret_text) return std::unexpected(secret_text.error());
  // The password prompt runs only if the key file turns out to be encrypted.
  auto key = parse_secret_key(*secret_text, [] { return read_password("Password: ", false); });
  if (!key) return fail(*secret_path + ": " + key.error().message);
  auto data = MappedFile::open(*file);
  if (!data) return std::unexpected(data.error());

  MinisignSignature signature;
  signature.prehashed = prehashed;
  signature.key_id = key->key_id;
  if (prehashed) {
    const auto digest = minisign_prehash(data->bytes());
    signature.signature = sign_bytes(digest, *key);
  } else {
    signature.signature = sign_bytes(data->bytes(), *key);
  }
  signature.trusted_comment = comment;
  // This has to come after the file signature and trusted comment are set, because
  // minisign_global_message builds the message from those fields.
  signature.global_signature = sign_bytes(minisign_global_message(signature), *key);

  // A damaged key would sign without complaint; catch it before publishing.
  if (!verify_minisign(data->bytes(), signature, public_key_of(*key))) {
    return fail(*secret_path + ": the secret key does not match its own public key");
  }
  const std::string text = format_minisign_signature(signature, "signature from lomis-release secret key");
  // The signature file gets mode 0644, and any write error is returned unchanged.
  if (auto written = write_file_atomically(signature_path, text, 0644); !written) return written;
  std::printf("Signature written to %s\n", signature_path.c_str());
  return {};
}

}  // namespace

Command sign_command() {
  return {.name = "sign",
          .summary = "sign a file (an update archive) with a secret key",
          .help = kHelp,
          .options = {.with_value = {"-s", "-m", "-x", "-t"}, .flags = {"-l"}},
          .run = sign};
}

}  // namespace lomis::release
