#pragma once
// What the process was started as, read once when the platform is made: after an update has
// replaced the installed files, the kernel names the running executable as a deleted file.

#include <optional>
#include <string>
#include <vector>

namespace lomis::platform::gtk {

struct ProcessStart {
  std::optional<std::string> executable;
  std::vector<std::string> arguments;
};

ProcessStart read_process_start();

}  // namespace lomis::platform::gtk
