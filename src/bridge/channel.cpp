/*
 * The shell's end of a channel turns each item into a script run in its webview, pushed inline
 * when small and otherwise parked in the bridge's channel data store under a data id the page
 * fetches with. Items get consecutive indices from one atomic counter.
 */
#include "bridge/channel.h"

#include "bridge/bridge_state.h"
#include "bridge/channel_protocol.h"

namespace lomis {

Channel::Channel(AppHandle app, std::string webview_label, uint32_t id)
    : app_(app), webview_label_(std::move(webview_label)), id_(id) {}

Channel::~Channel() {
  // After items 0, 1 and 2 the end carries index 3, the count delivered.
  if (auto app = app_.lock()) app->platform().evaluate_script(webview_label_, channel_end_script(id_, next_index_.load()));
}

Result<std::shared_ptr<Channel>> Channel::from_argument(const PageCall& call, const std::string& key) {
  auto value = call.args().required(key);
  if (!value) return std::unexpected(value.error());
  auto id = parse_channel_id(**value);
  if (!id) return std::unexpected(call.args().invalid(key, id.error().message));
  return std::make_shared<Channel>(call.app, call.webview_label, *id);
}

void Channel::send(const OrderedJson& item) { deliver(InvokeResponse::ok(item)); }

void Channel::send_bytes(Bytes item) { deliver(InvokeResponse::ok_bytes(std::move(item))); }

void Channel::deliver(InvokeResponse item) {
  auto app = app_.lock();
  if (!app) return;
  // Taken only once the application is alive, so a dropped item uses no index.
  uint64_t index = next_index_.fetch_add(1);
  std::string script;
  // Strict limits: a 1024-byte item goes through the store.
  if (item.kind == InvokeResponse::Kind::ok_bytes && item.bytes.size() < kChannelInlineBytesLimit) {
    script = channel_bytes_item_script(id_, index, item.bytes);
  } else if (item.kind == InvokeResponse::Kind::ok_json && item.json.size() < kChannelInlineJsonLimit) {
    script = channel_json_item_script(id_, index, item.json);
  } else {
    script = channel_fetch_item_script(id_, index, app->bridge().channel_data().put(std::move(item)));
  }
  app->platform().evaluate_script(webview_label_, std::move(script));
}

}  // namespace lomis
