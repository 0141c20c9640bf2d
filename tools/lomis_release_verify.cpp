/*
 * Implements the verify subcommand, which checks a file's signature through
 * verify_update_signature, the same check the program runs on a downloaded update. The public key
 * comes either from a file given with -p or from a bare key line given with -P. Both the signature
 * and the key text are base64-encoded first, so the inputs have the same shape as those the
 * program receives. On success it prints the trusted comment.
 */
#include <cstdio>
#include <vector>

#include "base/encoding.h"
#include "lomis_release_command.h"
#include "lomis_release_files.h"
#include "update/minisign.h"
#include "update/signature.h"

namespace lomis::release {
namespace {

constexpr std::string_view kHelp =
    "Usage: lomis-release verify (-p PUBFILE | -P KEY) -m FILE [-x SIGFILE]\n"
    "\n"
    "Checks FILE's signature exactly as the program checks a downloaded update,\n"
    "with the same error texts.\n"
    "\n"
    "  -p PUBFILE  the public key file\n"
    "  -P KEY      the public key line itself, as minisign -P takes it\n"
    "  -m FILE     the signed file\n"
    "  -x SIGFILE  the signature (default: FILE.minisig)\n";

// This is a view over the string's bytes with no copy, so it is valid only while the source text
// is alive.
std::span<const uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

Status verify(const ParsedOptions& options) {
  auto file = required(options, "-m");
  if (!file) return std::unexpected(file.error());
  const std::string signature_path = options.value("-x") ? *options.value("-x") : *file + ".minisig";
  // Exactly one of -p or -P is allowed; passing both, or neither, makes has() return the same
  // value and the command fails.
  if (options.has("-p") == options.has("-P")) return fail("give the public key with either -p or -P");

  std::string key_text;
  if (const std::string* key_line = options.value("-P")) {
    // The bare key line gets an untrusted-comment line in front of it, so it is parsed the same
    // way as the text of a -p file.
    key_text = "untrusted comment: minisign public key\n" + *key_line + "\n";
  } else {
    auto read = read_text_file(*options.value("-p"));
    if (!read) return std::unexpected(read.error());
    key_text = std::move(*read);
  }
  auto signature_text = read_text_file(signature_path);
  if (!signature_text) return std::unexpected(signature_text.error());
  auto data = MappedFile::open(*file);
  if (!data) return std::unexpected(data.error());

  // The program receives both files base64-encoded; going the same way keeps
  // every check and every error text identical.
  auto verified = verify_update_signature(data->bytes(), base64_encode(as_bytes(*signature_text)),
                                          base64_encode(as_bytes(key_text)));
  if (!verified) return verified;
  // The signature has already been accepted at this point; it is parsed again only to read its
  // trusted comment, and an empty string is printed if that parse fails.
  const auto signature = parse_minisign_signature(*signature_text);
  std::printf("Signature and comment signature verified\nTrusted comment: %s\n",
              signature ? signature->trusted_comment.c_str() : "");
  return {};
}

}  // namespace

Command verify_command() {
  return {.name = "verify",
          .summary = "check a file's signature as the program does",
          .help = kHelp,
          .options = {.with_value = {"-p", "-P", "-m", "-x"}},
          .run = verify};
}

}  // namespace lomis::release
