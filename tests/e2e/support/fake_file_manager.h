#pragma once
// A stand-in for the desktop's file manager on a session bus: it owns
// org.freedesktop.FileManager1 and records every ShowItems call, or answers each with an error.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_session_service.h"

namespace lomis::testing {

struct ShowItemsCall {
  std::vector<std::string> uris;
  std::string startup_id;
};

class FakeFileManager {
 public:
  // `error`: the D-Bus error message every call is answered with; nullopt answers success.
  FakeFileManager(const std::string& bus_address, std::optional<std::string> error = std::nullopt);

  // Whether it owns the file manager's bus name and takes calls.
  bool ready() const { return service_.ready(); }
  // Any thread.
  std::vector<ShowItemsCall> calls() const;

 private:
  void on_call(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);

  std::optional<std::string> error_;
  mutable std::mutex mutex_;
  std::vector<ShowItemsCall> calls_;
  // Last: it takes calls from its construction until its destruction.
  FakeSessionService service_;
};

}  // namespace lomis::testing
