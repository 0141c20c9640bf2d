#pragma once
// The command group "dialog": a message box, an open panel and a save panel for the page,
// attached to the calling window, and the page script that routes window.alert and
// window.confirm through it.

#include "shell/app.h"

namespace lomis {

inline constexpr const char* kDialogGroup = "dialog";

CommandGroup dialog_group();

}  // namespace lomis
