#include "shell/task_runtime.h"

#include <thread>

namespace lomis {

void spawn_task(const AppHandle& app, std::function<void()> work) {
  // The handle may be the application's last one when the work ends: the application then
  // ends on this thread, which nothing of it needs to join.
  std::thread([app, work = std::move(work)] { work(); }).detach();
}

}  // namespace lomis
