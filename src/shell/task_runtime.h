#pragma once
// Work that blocks (network, disk) runs on a thread of its own, never on the main thread.
// Every such thread is joined before the process ends: end_tasks() asks the work to stop
// where it can (network transfers abort) and waits for it.

#include <functional>

#include "shell/app.h"

namespace lomis {

// Runs `work` on a new thread and returns at once. The application stays alive while it
// runs; the platform must too for whatever the work hands to it.
void spawn_task(const AppHandle& app, std::function<void()> work);

// Whether end_tasks() is waiting for the tasks: long work gives up when it sees this.
bool tasks_ending();

// Asks every running task to stop and waits until all have ended. Called when the
// application's loop has ended, and again when the process ends.
void end_tasks();

}  // namespace lomis
