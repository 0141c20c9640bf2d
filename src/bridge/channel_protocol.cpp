/*
 * Builds the scripts that carry channel messages to the page's runCallback and keeps the store of
 * items too big to push. A pushed item is a JSON text or a byte list written into the script; a
 * parked item is put in the store, and the script makes the page invoke the fetch command, whose
 * handler takes it back out by the id in the header.
 */
#include "bridge/channel_protocol.h"

#include <string_view>

#include "bridge/header_values.h"

namespace lomis {
namespace {

constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
constexpr std::string_view kRunCallback = "window.__SHELL_INTERNALS__.runCallback(";

std::string run_callback(uint32_t channel, std::string_view argument) {
  std::string script(kRunCallback);
  script += std::to_string(channel);
  script += ", ";
  script += argument;
  script += ')';
  return script;
}

std::string message_object(std::string_view message, uint64_t index) {
  return "{message: " + std::string(message) + ", index: " + std::to_string(index) + "}";
}

}  // namespace

Result<uint32_t> parse_channel_id(const OrderedJson& value) {
  if (!value.is_string()) {
    return fail("invalid channel value `" + to_json_text(value) + "`, expected a string in the `" +
                std::string(kChannelPrefix) + "ID` format");
  }
  std::string_view text = value.get_ref<const std::string&>();
  if (!text.starts_with(kChannelPrefix)) return fail("invalid channel string");
  std::string_view digits = text.substr(kChannelPrefix.size());
  // One leading plus is accepted, so "__CHANNEL__:+42" gives 42 like "__CHANNEL__:42".
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::optional<uint32_t> id = parse_decimal_u32(digits);
  if (!id) return fail("invalid channel ID");
  return *id;
}

std::string channel_json_item_script(uint32_t channel, uint64_t index, std::string_view json_text) {
  return run_callback(channel, message_object(json_text, index));
}

std::string channel_bytes_item_script(uint32_t channel, uint64_t index, std::span<const uint8_t> bytes) {
  std::string array = "new Uint8Array([";
  // Up to three digits and a comma per byte, plus the closing text; the bytes 1 and 255 become
  // "new Uint8Array([1,255]).buffer".
  array.reserve(array.size() + bytes.size() * 4 + 8);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) array += ',';
    array += std::to_string(bytes[i]);
  }
  array += "]).buffer";
  return run_callback(channel, message_object(array, index));
}

std::string channel_fetch_item_script(uint32_t channel, uint64_t index, uint32_t data_id) {
  // Each name is written as a JSON string literal so the script quotes and escapes it.
  const std::string command = to_json_text(OrderedJson(kChannelFetchCommand));
  const std::string header_name = to_json_text(OrderedJson(kChannelIdHeader));
  const std::string header_value = to_json_text(OrderedJson(std::to_string(data_id)));
  // The message is the expression value, the fetch result bound by the then callback.
  return "window.__SHELL_INTERNALS__.invoke(" + command + ", null, {headers: {" + header_name + ": " + header_value +
         "}}).then((value) => " + run_callback(channel, message_object("value", index)) +
         ").catch((error) => console.error(error))";
}

std::string channel_end_script(uint32_t channel, uint64_t count) {
  return run_callback(channel, "{end: true, index: " + std::to_string(count) + "}");
}

uint32_t ChannelDataStore::put(InvokeResponse item) {
  // The id comes from the atomic counter before the lock is taken; the lock guards only the map.
  const uint32_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(mutex_);
  items_.insert_or_assign(id, std::move(item));
  return id;
}

std::optional<InvokeResponse> ChannelDataStore::take(uint32_t data_id) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(data_id);
  if (it == items_.end()) return std::nullopt;
  InvokeResponse item = std::move(it->second);
  // Erased on the way out, so each item is fetched at most once and a second fetch with the same
  // id answers "data not found".
  items_.erase(it);
  return item;
}

InvokeResponse fetch_channel_item(ChannelDataStore& store, const platform::HeaderList& headers) {
  const std::string* value = find_header(headers, kChannelIdHeader);
  if (!value) return InvokeResponse::error_text("missing channel id header");
  std::optional<uint32_t> data_id = parse_decimal_u32(*value);
  if (!data_id) return InvokeResponse::error_text("invalid channel ID");
  std::optional<InvokeResponse> item = store.take(*data_id);
  if (!item) return InvokeResponse::error_text("data not found");
  return std::move(*item);
}

}  // namespace lomis
