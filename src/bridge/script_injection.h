#pragma once
// What a web view runs before its page's own scripts, in order: the bridge, the command
// groups' scripts in the order the groups are held, then the window's own scripts.

#include <string>
#include <vector>

#include "shell/app.h"

namespace lomis {

std::vector<std::string> page_init_scripts(const AppHandle& app, const std::string& label,
                                           const std::vector<std::string>& window_scripts);

}  // namespace lomis
