#pragma once
// A stand-in for the desktop's file manager on a session bus: it owns
// org.freedesktop.FileManager1 and records every ShowItems call, or answers each with an error.

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lomis::testing {

struct ShowItemsCall {
  std::vector<std::string> uris;
  std::string startup_id;
};

class FakeFileManager {
 public:
  // `error`: the D-Bus error message every call is answered with; nullopt answers success.
  FakeFileManager(const std::string& bus_address, std::optional<std::string> error = std::nullopt);
  ~FakeFileManager();
  FakeFileManager(const FakeFileManager&) = delete;
  FakeFileManager& operator=(const FakeFileManager&) = delete;

  // Whether it owns the file manager's bus name and takes calls.
  bool ready() const { return ready_; }
  // Any thread.
  std::vector<ShowItemsCall> calls() const;

 private:
  void serve(const std::string& bus_address);
  static void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

  std::optional<std::string> error_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable started_;
  bool finished_starting_ = false;
  bool ready_ = false;
  std::vector<ShowItemsCall> calls_;
  std::thread thread_;
};

// The address of the session bus this process uses.
std::string session_bus_address();

}  // namespace lomis::testing
