#pragma once
// Work that blocks (network, disk) runs on a thread of its own, never on the main thread.

#include <functional>

#include "shell/app.h"

namespace lomis {

// Runs `work` on a new thread. The application stays alive while it runs, and what the
// work captured is released before the application can go, on the main thread if the
// work held the last handle.
void spawn_task(const AppHandle& app, std::function<void()> work);

}  // namespace lomis
