#pragma once
// Native dialogs for the program's own code and for the dialog group: callable from any
// thread, shown on the main thread, never waited for by the caller.

#include "platform/platform.h"
#include "shell/app.h"

namespace lomis {

// Shows `request` and returns at once. `on_answer` runs once, on the main thread, with the
// index of the pressed button, or nullopt when the box was closed without one. A parent
// window that has closed by the time the box comes up leaves it application-modal.
void show_message_box(const AppHandle& app, platform::MessageBoxRequest request, platform::MessageBoxAnswer on_answer);

// The same for a file panel: `on_answer` gets the chosen paths, or nullopt.
void show_file_panel(const AppHandle& app, platform::FilePanelRequest request, platform::FilePanelAnswer on_answer);

}  // namespace lomis
