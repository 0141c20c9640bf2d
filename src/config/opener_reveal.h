#pragma once
// The paths a page asks the file manager to show, made canonical before anything is shown.

#include <string>
#include <vector>

#include "base/result.h"

namespace lomis {

// Each path absolute with its symbolic links resolved, in order. The first path that does
// not exist or cannot be resolved fails the whole list with the system's error text.
Result<std::vector<std::string>> canonical_paths(const std::vector<std::string>& paths);

}  // namespace lomis
