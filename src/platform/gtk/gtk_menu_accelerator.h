#pragma once
#include <string>

#include "base/result.h"

namespace lomis::platform::gtk {

// "CmdOrCtrl+Shift+N" -> "<Control><Shift>n": the command key of other desktops is Control
// here. Errors name the accelerator that could not be read.
Result<std::string> gtk_accelerator(const std::string& accelerator);

}  // namespace lomis::platform::gtk
