#pragma once
// Channels: streams of items from a command to the page. Small items are pushed as
// evaluated script; larger ones wait in the shell until the page fetches them.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "bridge/invoke.h"

namespace lomis {

inline constexpr const char* kChannelFetchCommand = "plugin:__SHELL_CHANNEL__|fetch";
inline constexpr const char* kChannelIdHeader = "Shell-Channel-Id";
// Items at or above these sizes are fetched by the page instead of pushed.
inline constexpr size_t kChannelInlineJsonLimit = 8192;
inline constexpr size_t kChannelInlineBytesLimit = 1024;

// "__CHANNEL__:<u32>" (an optional "+" before the digits) -> the page's callback id.
// Errors: "invalid channel string", "invalid channel ID", and for a value that is not a
// string "invalid channel value `…`, expected a string in the `__CHANNEL__:ID` format".
Result<uint32_t> parse_channel_id(const OrderedJson& value);

// Scripts that hand one channel message {message, index} (or the end {end: true, index})
// to runCallback(channel, …).
std::string channel_json_item_script(uint32_t channel, uint64_t index, std::string_view json_text);
std::string channel_bytes_item_script(uint32_t channel, uint64_t index, std::span<const uint8_t> bytes);
// Makes the page invoke the fetch command with the Shell-Channel-Id header and pass the
// fetched value on as item `index`; a failed fetch is written to the console.
std::string channel_fetch_item_script(uint32_t channel, uint64_t index, uint32_t data_id);
std::string channel_end_script(uint32_t channel, uint64_t count);

// Items waiting to be fetched, under process-wide data ids. Any thread.
class ChannelDataStore {
 public:
  uint32_t put(InvokeResponse item);
  std::optional<InvokeResponse> take(uint32_t data_id);

 private:
  std::atomic<uint32_t> next_id_{0};
  std::mutex mutex_;
  std::map<uint32_t, InvokeResponse> items_;
};

// The fetch command: takes the item named by the Shell-Channel-Id header. Errors:
// "missing channel id header", "invalid channel ID", "data not found".
InvokeResponse fetch_channel_item(ChannelDataStore& store, const platform::HeaderList& headers);

}  // namespace lomis
