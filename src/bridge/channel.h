#pragma once
// The shell's end of a channel: a command sends items to the page through it. When the
// last copy goes, the page receives the channel's end. Any thread. A channel does not keep
// the application alive: once it has gone, nothing is sent.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "bridge/invoke.h"
#include "bridge/page_call.h"
#include "shell/app.h"

namespace lomis {

class Channel {
 public:
  Channel(AppHandle app, std::string webview_label, uint32_t id);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // The channel named by argument `key` of the call (a "__CHANNEL__:<id>" string).
  static Result<std::shared_ptr<Channel>> from_argument(const PageCall& call, const std::string& key);

  void send(const OrderedJson& item);
  void send_bytes(Bytes item);
  uint32_t id() const { return id_; }

 private:
  void deliver(InvokeResponse item);

  WeakAppHandle app_;
  std::string webview_label_;
  uint32_t id_;
  std::atomic<uint64_t> next_index_{0};
};

}  // namespace lomis
