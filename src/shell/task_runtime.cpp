#include "shell/task_runtime.h"

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

namespace lomis {

namespace {

std::atomic<bool> ending{false};

// The threads of all tasks. Its end, when the process ends, joins whatever still runs, so
// that no task outlives what it uses.
class TaskThreads {
 public:
  ~TaskThreads() { end_all(); }

  void start(std::function<void()> run) {
    std::lock_guard lock(mutex_);
    // Threads that have finished are joined as new ones start, so the list stays short.
    threads_.remove_if([](Entry& entry) {
      if (!entry.done->load()) return false;
      entry.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    threads_.push_back(Entry{std::thread([run = std::move(run), done] {
                               run();
                               done->store(true);
                             }),
                             done});
  }

  void end_all() {
    ending.store(true);
    std::list<Entry> running;
    {
      std::lock_guard lock(mutex_);
      running.swap(threads_);
    }
    for (Entry& entry : running) entry.thread.join();
    // Tasks spawned from now on (another application in the same process) run normally.
    ending.store(false);
  }

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::list<Entry> threads_;
};

TaskThreads& task_threads() {
  static TaskThreads threads;
  return threads;
}

}  // namespace

void spawn_task(const AppHandle& app, std::function<void()> work) {
  // The handle may be the application's last one when the work ends: the application then
  // ends on this thread, which nothing of it needs to join.
  task_threads().start([app, work = std::move(work)] { work(); });
}

bool tasks_ending() { return ending.load(); }

void end_tasks() { task_threads().end_all(); }

}  // namespace lomis
