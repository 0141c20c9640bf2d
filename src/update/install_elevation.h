#pragma once
// The part of an installation that needs administrator rights: when the user
// may not replace the installed bundle, one shell command does it elevated.

#include <string>
#include <string_view>

#include "base/result.h"

namespace lomis {

// One shell word that stands for `text` exactly, whatever characters it holds.
std::string shell_quote(std::string_view text);

struct ElevatedReplacement {
  std::string new_bundle;  // the extraction directory
  std::string bundle_path;
  // Free names beside the bundle, on its volume, so that the swap itself is a
  // pair of renames and the installed bundle can always be put back.
  std::string staged_path;
  std::string previous_path;
  // "UID:GID" of the installed bundle, or empty. The new bundle is unpacked by the user, so
  // without this an elevated installation would leave a program that other users and the
  // administrator run writable by whoever updated it.
  std::string owner;
};

// Moves the new bundle beside the installed one, gives it the installed one's
// owner, moves the installed one aside, moves the new one into place and removes the previous one; puts the
// previous one back when the new one cannot take its place. Exits non-zero
// on any failure.
std::string elevated_replacement_command(const ElevatedReplacement& paths);

// The real program's elevation on Linux: `pkexec /bin/sh -c COMMAND`, waited for.
Status run_elevated_with_pkexec(const std::string& shell_command);

}  // namespace lomis
