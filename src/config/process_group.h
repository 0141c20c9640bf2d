#pragma once
// The command group "process": the page ends or restarts the application.

#include "shell/app.h"

namespace lomis {

inline constexpr const char* kProcessGroup = "process";

CommandGroup process_group();

}  // namespace lomis
