#pragma once
// Work that blocks (network, disk) runs on a thread of its own, never on the main thread.

#include <functional>

#include "shell/app.h"

namespace lomis {

// Runs `work` on a new thread and returns at once. The application stays alive while the
// work runs; the platform must too for whatever the work hands to it.
void spawn_task(const AppHandle& app, std::function<void()> work);

}  // namespace lomis
