#pragma once
// The application with its page bridge on the real GTK backend, pointed at a loopback
// copy of the web application, plus a few own commands that tests and benchmarks call:
//   "test_echo"     answers with its arguments (JSON or raw bytes) unchanged
//   "test_big"      {size}: answers a JSON string of `size` letters
//   "test_channel"  {onEvent, sizes, bytes}: sends one item per size (a JSON item whose
//                   text is that long, or that many bytes) and ends the channel
//   "test_later"    {ms}: answers "late" from another thread after `ms` milliseconds
// Every other name goes to the program's own page commands.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/page_call.h"
#include "loopback_http_server.h"
#include "platform/platform.h"
#include "shell/app.h"

namespace lomis::testing {

class BridgeApp {
 public:
  // `address` is the web application's address (ends with "/").
  static Result<std::unique_ptr<BridgeApp>> start(const std::string& address);
  ~BridgeApp();

  platform::Platform& platform() { return *platform_; }
  AppHandle& app() { return *app_; }
  // Late answers still owed by "test_later".
  int late_answers_pending() const { return late_pending_.load(); }

 private:
  BridgeApp() = default;
  bool handle(PageCall& call);

  std::unique_ptr<platform::Platform> platform_;
  std::optional<AppHandle> app_;
  std::atomic<int> late_pending_{0};
  std::vector<std::thread> workers_;
};

}  // namespace lomis::testing
