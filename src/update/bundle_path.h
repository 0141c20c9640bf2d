#pragma once
// Where the installed program lives, worked out once from the path of the
// running executable: the ".app" directory above "Contents/MacOS", or the
// executable's own directory for an install outside any bundle.

#include <string>
#include <string_view>

#include "base/result.h"

namespace lomis {

inline constexpr std::string_view kBundlePathUnknown = "Failed to determine updater package extract path.";

Result<std::string> bundle_path_for_executable(std::string executable_path);

}  // namespace lomis
