#pragma once
// Replaces the installed bundle with the bundle in a verified update archive.
// The running process keeps what it has loaded; the new bundle is used from
// the next start.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lomis {

inline constexpr std::string_view kMoveIntoPlaceFailed = "Failed to move the new app into place";

// The file-system steps of an installation, in the order they happen.
enum class InstallStep {
  check_bundle_folder,  // whether the user may write the folder that holds the bundle
  make_working_directories,
  extract_entry,  // once per archive entry
  exchange,       // the atomic swap of the new bundle and the installed one
  move_aside,     // fallback: the installed bundle into the backup directory
  remove_leftover,
  move_into_place,
  restore,  // the installed bundle back from the backup directory
  touch,
  remove_working_directories,
};

struct InstallContext {
  std::string bundle_path;     // from bundle_path_for_executable()
  // Where the working directories are made; when it lies on another volume
  // than the bundle, they are made beside the bundle instead, so that the
  // bundle can still be swapped by renames.
  std::string temp_directory;
  // Runs one shell command with administrator rights and waits for its end;
  // an error means it failed or the user refused to authenticate. Used only
  // when the user may not replace the installed bundle.
  std::function<Status(const std::string& shell_command)> run_elevated;
  // Test hook, called before each file-system step: a non-zero errno value
  // fails the step as if the file system had refused it.
  std::function<int(InstallStep)> before_step;
};

// Installations are serialised process-wide. On failure the installed bundle
// is where it was, and the working directories are gone.
Status install_update(std::span<const uint8_t> archive, const InstallContext& context);

// $TMPDIR when set, else /tmp.
std::string user_temp_directory();

}  // namespace lomis
