#pragma once
// One admitted page call as a command receives it. Copyable, so that a command can carry
// it to another thread and answer there; the first answer wins and later ones are dropped.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/command_args.h"
#include "bridge/invoke.h"
#include "bridge/permission_set.h"
#include "shell/app.h"

namespace lomis {

// Delivers the single answer of a call on the transport it came by. Any thread.
using InvokeResponder = std::function<void(InvokeResponse response)>;

class CallAnswer {
 public:
  explicit CallAnswer(InvokeResponder responder) : responder_(std::move(responder)) {}
  void send(InvokeResponse response);
  bool answered() const { return answered_.load(); }

 private:
  std::atomic<bool> answered_{false};
  InvokeResponder responder_;
};

struct PageCall {
  AppHandle app;
  // The name the receiver knows: the command part for a group, the full name otherwise.
  std::string command;
  // As the page sent it, e.g. "plugin:event|listen".
  std::string full_command;
  std::string window_label;
  std::string webview_label;
  InvokeBody body;
  platform::HeaderList headers;
  CallerOrigin origin;
  // The grant entries that admitted the call (empty for the program's own commands).
  std::vector<GrantEntry> grants;
  std::shared_ptr<CallAnswer> answer;

  CommandArgs args() const { return CommandArgs(command, body); }
  // The value of a request header, compared case-insensitively; empty when absent.
  std::string header(std::string_view name) const;

  void respond(InvokeResponse response) const { answer->send(std::move(response)); }
  void resolve(const OrderedJson& value) const { respond(InvokeResponse::ok(value)); }
  void resolve_bytes(Bytes bytes) const { respond(InvokeResponse::ok_bytes(std::move(bytes))); }
  void reject(const std::string& text) const { respond(InvokeResponse::error_text(text)); }
  void reject(const Error& error) const { reject(error.message); }
};

}  // namespace lomis
