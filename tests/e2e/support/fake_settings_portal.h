#pragma once
// A private D-Bus session bus with a stand-in for the desktop's settings portal, answering
// the appearance colour scheme with a fixed value, or never answering at all.

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fake_session_service.h"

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

  // Whether it owns the portal's bus name and can take calls.
  bool ready() const { return service_.ready(); }

 private:
  void on_call(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  void answer_unanswered();

  std::optional<uint32_t> color_scheme_;
  // Only on the service's thread.
  std::vector<GDBusMethodInvocation*> unanswered_;
  // Last: it takes calls from its construction until its destruction.
  FakeSessionService service_;
};

}  // namespace lomis::testing
