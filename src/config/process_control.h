#pragma once
// Ending and restarting the application, for the page's "process" commands and for the
// program's own code (the update flow's restart). Every operation may be called from any
// thread; exit requests reach the event loop on the main thread.

#include <atomic>
#include <optional>
#include <thread>

#include "shell/app.h"

namespace lomis {

// The code of the exit request that a restart sends: the largest 32-bit signed integer.
inline constexpr int kRestartExitCode = 2147483647;

// What the exit and restart operations share with the end of the loop. One per application.
class ProcessControl {
 public:
  void loop_started() {
    main_thread_ = std::this_thread::get_id();
    loop_running_ = true;
  }
  void loop_ended() { loop_running_ = false; }
  bool loop_running() const { return loop_running_; }
  bool on_main_thread() const { return loop_running_ && std::this_thread::get_id() == main_thread_; }

  // Goes from false to true at most once.
  void set_restart_requested() { restart_requested_ = true; }
  bool restart_requested() const { return restart_requested_; }
  // True for the first caller only: a restart requested just as the loop ended could
  // otherwise start the new instance twice.
  bool claim_restart() { return !restart_claimed_.exchange(true); }

 private:
  std::atomic<bool> loop_running_{false};
  std::atomic<bool> restart_requested_{false};
  std::atomic<bool> restart_claimed_{false};
  std::thread::id main_thread_;
};

ProcessControl& process_control(const AppHandle& app);

// Ends the application with `code`: the loop ends in the ordinary way and reports it; when
// no loop runs, the process ends with it at once.
void exit_app(const AppHandle& app, int code);
// Marks the restart and asks the loop to end; returns at once. When no loop runs, the
// restart happens at once.
void request_restart(const AppHandle& app);
// Restarts the application and never returns: at once on the main thread; from another
// thread by ending the loop, while the calling thread waits for the process to end.
[[noreturn]] void restart_app(const AppHandle& app);

// Main thread: runs the event loop and handles its end. Returns the loop's exit code, or
// restarts when a restart was requested.
int run_until_end(const AppHandle& app);

}  // namespace lomis
