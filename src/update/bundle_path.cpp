/*
 * Derives the install directory from the executable path by text alone, without touching the file
 * system.
 */
#include "update/bundle_path.h"

#include <filesystem>

namespace lomis {

Result<std::string> bundle_path_for_executable(std::string executable_path) {
  while (executable_path.size() > 1 && executable_path.back() == '/') executable_path.pop_back();
  const std::filesystem::path executable(executable_path);
  // "x" has no parent path, and "/" is its own parent.
  if (!executable.has_parent_path() || executable.parent_path() == executable) {
    return fail(std::string(kBundlePathUnknown));
  }
  const std::filesystem::path directory = executable.parent_path();
  // "/A/X.app/Contents/MacOS/x" gives "/A/X.app"; "/opt/x/bin/x" gives "/opt/x/bin".
  if (directory.native().find("Contents/MacOS") == std::string::npos) return directory.native();
  const std::filesystem::path bundle = directory.parent_path().parent_path();
  if (bundle.empty()) return fail(std::string(kBundlePathUnknown));
  return bundle.native();
}

}  // namespace lomis
