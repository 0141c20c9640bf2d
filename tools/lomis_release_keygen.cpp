/*
 * Implements the keygen sub-command: it takes the -p and -s paths, refuses to overwrite either
 * unless -f is given, asks for a new password unless -W is given, then generates a key and writes
 * the secret key before the public key. keygen_command binds the option names and help text to
 * that function.
 */
#include <cstdio>
#include <optional>

#include "lomis_release_command.h"
#include "lomis_release_files.h"
#include "lomis_release_password.h"
#include "lomis_release_secret_key.h"

namespace lomis::release {
namespace {

constexpr std::string_view kHelp =
    "Usage: lomis-release keygen -p PUBFILE -s SECFILE [-W] [-f]\n"
    "\n"
    "Creates a key pair for signing releases, in minisign's file formats.\n"
    "\n"
    "  -p PUBFILE  where to write the public key (its base64 is the program's pubkey setting)\n"
    "  -s SECFILE  where to write the secret key; keep it secret\n"
    "  -W          store the secret key without a password\n"
    "  -f          overwrite existing key files\n"
    "\n"
    "Without -W the secret key is encrypted with a password, typed at the terminal,\n"
    "or read as the first line of standard input when that is not a terminal.\n";

Status keygen(const ParsedOptions& options) {
  auto public_path = required(options, "-p");
  if (!public_path) return std::unexpected(public_path.error());
  auto secret_path = required(options, "-s");
  if (!secret_path) return std::unexpected(secret_path.error());
  if (*public_path == *secret_path) return fail("the public and the secret key need different files");
  // Checked before any password prompt, so a refused run asks for nothing; file_exists uses lstat,
  // so a dangling link also blocks.
  if (!options.has("-f")) {
    for (const auto* path : {&*secret_path, &*public_path}) {
      if (file_exists(*path)) return fail(*path + " already exists (use -f to overwrite it)");
    }
  }

  std::optional<std::string> password;
  if (!options.has("-W")) {
    // true marks a new password: it must not be empty and, at a terminal, is typed twice.
    auto typed = read_password("Password for the new secret key: ", true);
    if (!typed) return std::unexpected(typed.error());
    password = std::move(*typed);
  }
  const SecretKey key = generate_secret_key();
  // With no password the key is written unencrypted.
  auto secret_text = format_secret_key(key, password);
  if (!secret_text) return std::unexpected(secret_text.error());
  // The secret key file is readable by its owner only; the public key gets 0644 below.
  if (auto written = write_file_atomically(*secret_path, *secret_text, 0600); !written) return written;
  const MinisignPublicKey public_key = public_key_of(key);
  if (auto written = write_file_atomically(*public_path, format_minisign_public_key(public_key), 0644); !written) {
    return written;
  }
  // Printed only after both files are written.
  std::printf("Key id %s\nSecret key: %s\nPublic key: %s\nPublic key line: %s\n",
              minisign_key_id_hex(public_key.key_id).c_str(), secret_path->c_str(), public_path->c_str(),
              format_minisign_public_key_line(public_key).c_str());
  return {};
}

}  // namespace

Command keygen_command() {
  return {.name = "keygen",
          .summary = "create a key pair for signing releases",
          .help = kHelp,
          .options = {.with_value = {"-p", "-s"}, .flags = {"-W", "-f"}},
          .run = keygen};
}

}  // namespace lomis::release
