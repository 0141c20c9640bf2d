#include "shell/task_runtime.h"

#include <thread>

namespace lomis {

void spawn_task(const AppHandle& app, std::function<void()> work) {
  std::thread([app, work = std::move(work)]() mutable {
    work();
    // The work's captures may hold handles too: they go first, while `app` is still held.
    work = nullptr;
    // The application ends on the main thread, never on this one, which its end could not join.
    platform::Platform& platform = app.platform();
    platform.post_to_main([last = std::move(app)] {});
  }).detach();
}

}  // namespace lomis
