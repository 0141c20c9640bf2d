#pragma once
// The "updater" command group: the page checks for, downloads and installs updates itself,
// with progress over a channel. It never shows a dialog and never touches the menu.

#include "shell/app.h"

namespace lomis {

inline constexpr const char* kUpdaterGroup = "updater";

CommandGroup updater_group();

}  // namespace lomis
