#pragma once
// What the bridge keeps for the whole run: the invoke key, the page listeners, the
// channel items waiting to be fetched and each web view's resources. Any thread.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/channel_protocol.h"
#include "bridge/event_registry.h"
#include "shell/resource_table.h"

namespace lomis {

class BridgeState {
 public:
  explicit BridgeState(std::string invoke_key) : invoke_key_(std::move(invoke_key)) {}

  const std::string& invoke_key() const { return invoke_key_; }
  EventRegistry& events() { return events_; }
  ChannelDataStore& channel_data() { return channel_data_; }
  // The web view's table, made on first use. Shared, so that a command still holding it
  // when the page goes away stays safe.
  std::shared_ptr<ResourceTable> resources(const std::string& webview_label);
  // The page has gone: its listeners and resources go with it.
  void forget_webview(const std::string& webview_label);

 private:
  const std::string invoke_key_;
  EventRegistry events_;
  ChannelDataStore channel_data_;
  std::mutex resources_mutex_;
  std::map<std::string, std::shared_ptr<ResourceTable>> resources_;
};

}  // namespace lomis
