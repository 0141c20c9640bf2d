#pragma once
// A stand-in for a desktop service on a session bus: one object with one interface, under a
// well-known name it owns. Calls are answered on a thread of its own, so the test's main loop
// (and the program under test) can block on them.

#include <gio/gio.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace lomis::testing {

struct SessionServiceName {
  const char* bus_name;
  const char* object_path;
  const char* interface_xml;  // introspection XML whose first interface is served
};

class FakeSessionService {
 public:
  // Runs on the service's thread for every call; it answers `invocation` (or keeps it).
  using MethodHandler =
      std::function<void(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation)>;

  // `before_close` runs on the service's thread once it stops taking calls, while the
  // connection is still open (to answer calls that were kept).
  FakeSessionService(const std::string& bus_address, SessionServiceName name, MethodHandler on_call,
                     std::function<void()> before_close = {});
  ~FakeSessionService();
  FakeSessionService(const FakeSessionService&) = delete;
  FakeSessionService& operator=(const FakeSessionService&) = delete;

  // Whether it owns its bus name and takes calls.
  bool ready() const { return ready_; }

 private:
  void serve(const std::string& bus_address);
  bool register_and_own(GDBusConnection* connection);
  static void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

  SessionServiceName name_;
  MethodHandler on_call_;
  std::function<void()> before_close_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable started_;
  bool finished_starting_ = false;
  bool ready_ = false;
  std::thread thread_;
};

// The address of the session bus this process uses.
std::string session_bus_address();

}  // namespace lomis::testing
