#pragma once
// One page call and its single answer, the same for both transports.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/json.h"
#include "platform/platform.h"

namespace lomis {

using Bytes = std::vector<uint8_t>;

// A command's arguments: a JSON value (normally an object keyed by argument name) or raw
// bytes.
using InvokeBody = std::variant<OrderedJson, Bytes>;

struct InvokeRequest {
  std::string cmd;
  uint32_t callback = 0;
  uint32_t error = 0;
  // The caller's page: the request's Origin header, or the URL of the posting page.
  std::string origin_url;
  InvokeBody body;
  platform::HeaderList headers;
  std::string invoke_key;
};

struct InvokeResponse {
  enum class Kind { ok_json, ok_bytes, error };

  Kind kind = Kind::ok_json;
  // ok_json: the value's JSON text; error: the error value's JSON text.
  std::string json = "null";
  Bytes bytes;

  static InvokeResponse ok(const OrderedJson& value) { return {Kind::ok_json, to_json_text(value), {}}; }
  static InvokeResponse ok_json_text(std::string json_text) { return {Kind::ok_json, std::move(json_text), {}}; }
  static InvokeResponse ok_bytes(Bytes bytes) { return {Kind::ok_bytes, {}, std::move(bytes)}; }
  static InvokeResponse error_value(const OrderedJson& value) { return {Kind::error, to_json_text(value), {}}; }
  // The usual error: the text as a JSON string.
  static InvokeResponse error_text(const std::string& text) { return error_value(OrderedJson(text)); }

  bool is_ok() const { return kind != Kind::error; }
};

}  // namespace lomis
