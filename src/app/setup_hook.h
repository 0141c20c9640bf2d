#pragma once
#include "base/result.h"
#include "shell/app.h"

namespace lomis {

// Runs once on the main thread when the event loop is ready: opens the first window and
// installs the application menu.
Status setup_hook(const AppHandle& app);

}  // namespace lomis
