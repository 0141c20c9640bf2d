#include "config/process_control.h"

#include <chrono>
#include <memory>

#include "config/process_restart.h"

namespace lomis {

namespace {

// Held through a pointer: the flags are atomics, which cannot move into the managed state.
struct ProcessControlSlot {
  std::shared_ptr<ProcessControl> control;
};

[[noreturn]] void wait_for_process_end() {
  while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}

[[noreturn]] void restart_now(const AppHandle& app) {
  if (!process_control(app).claim_restart()) wait_for_process_end();
  platform::Platform& platform = app.platform();
  // Otherwise the new process could find this one still running, hand its start over to it
  // and end, just before this one ends too: the restart would start nothing.
  if (process_control(app).on_main_thread()) platform.release_running_instance();
  perform_restart(platform.executable_path(), platform.start_arguments());
}

void send_exit_request(const AppHandle& app, int code) {
  if (process_control(app).on_main_thread()) {
    app.platform().request_exit(code);
    return;
  }
  AppHandle target = app;
  app.run_on_main([target, code] { target.platform().request_exit(code); });
}

}  // namespace

ProcessControl& process_control(const AppHandle& app) {
  app.state().manage(ProcessControlSlot{std::make_shared<ProcessControl>()});
  return *app.state().get<ProcessControlSlot>()->control;
}

void exit_app(const AppHandle& app, int code) {
  if (!process_control(app).loop_running()) end_process(code);
  send_exit_request(app, code);
}

void request_restart(const AppHandle& app) {
  ProcessControl& control = process_control(app);
  control.set_restart_requested();
  if (!control.loop_running()) restart_now(app);
  send_exit_request(app, kRestartExitCode);
}

void restart_app(const AppHandle& app) {
  ProcessControl& control = process_control(app);
  if (control.on_main_thread()) restart_now(app);
  request_restart(app);
  wait_for_process_end();
}

int run_until_end(const AppHandle& app) {
  ProcessControl& control = process_control(app);
  control.loop_started();
  int code = app.run();
  control.loop_ended();
  if (control.restart_requested()) restart_now(app);
  return code;
}

}  // namespace lomis
