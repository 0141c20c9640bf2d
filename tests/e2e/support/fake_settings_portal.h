#pragma once
// A private D-Bus session bus with a stand-in for the desktop's settings portal, answering
// the appearance colour scheme with a fixed value, or never answering at all.

#include <gio/gio.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lomis::testing {

// A dbus-daemon of its own that starts no services; address() is empty if it failed.
class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  std::string directory_;
  GPid daemon_ = 0;
  std::string address_;
};

class FakeSettingsPortal {
 public:
  // `color_scheme` nullopt: the portal takes every call and never replies.
  FakeSettingsPortal(const std::string& bus_address, std::optional<uint32_t> color_scheme);
  ~FakeSettingsPortal();
  FakeSettingsPortal(const FakeSettingsPortal&) = delete;
  FakeSettingsPortal& operator=(const FakeSettingsPortal&) = delete;

  // Whether it owns the portal's bus name and can take calls.
  bool ready() const { return ready_; }

 private:
  void serve(const std::string& bus_address);
  static void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

  std::optional<uint32_t> color_scheme_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::vector<GDBusMethodInvocation*> unanswered_;
  std::mutex mutex_;
  std::condition_variable started_;
  bool finished_starting_ = false;
  bool ready_ = false;
  std::thread thread_;
};

}  // namespace lomis::testing
