/*
 * Turns a message posted by the page into an InvokeRequest, and turns an answer into script text
 * the page will evaluate. Parsing reads the fields in a fixed order (cmd, callback, error,
 * options.headers, invoke key) and returns the first failure's text. The origin is the frame URL
 * handed in, never a field of the message. Answers go through run_callback_script, which picks the
 * callback or error id and embeds the JSON text either as it is or, for a large object or array,
 * as a JSON.parse call on a single-quoted literal.
 */
#include "bridge/ipc_message.h"

#include <limits>

#include "base/json_text.h"

namespace lomis {
namespace {

// JSON texts up to this many bytes are always embedded as they are; only longer ones are
// considered for JSON.parse.
constexpr size_t kInlineJsonLimit = 10240;

std::string missing_field(std::string_view field) {
  return "invalid IPC message: missing field `" + std::string(field) + "`";
}

std::string wrong_field(std::string_view field, std::string_view expected) {
  return "invalid IPC message: field `" + std::string(field) + "` must be " + std::string(expected);
}

// The returned pointer refers into `message`, so it is valid only while that object lives.
Result<const OrderedJson*> field(const OrderedJson& message, std::string_view name) {
  auto it = message.find(std::string(name));
  if (it == message.end()) return fail(missing_field(name));
  return &*it;
}

// Accepts only integers stored unsigned and at most 4294967295; 4294967296, -1 and 1.0 each fail
// with the same text.
Result<uint32_t> id_field(const OrderedJson& message, std::string_view name) {
  Result<const OrderedJson*> value = field(message, name);
  if (!value) return std::unexpected(value.error());
  const OrderedJson& id = **value;
  // A negative integer is number_integer, never number_unsigned.
  if (!id.is_number_unsigned() || id.get<uint64_t>() > std::numeric_limits<uint32_t>::max()) {
    return fail(wrong_field(name, "an unsigned 32-bit integer"));
  }
  return static_cast<uint32_t>(id.get<uint64_t>());
}

Result<std::string> string_field(const OrderedJson& message, std::string_view name) {
  Result<const OrderedJson*> value = field(message, name);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) return fail(wrong_field(name, "a string"));
  return (*value)->get<std::string>();
}

// options.headers, in the order the page wrote them; absent or null options mean none.
Result<platform::HeaderList> option_headers(const OrderedJson& message) {
  auto options = message.find("options");
  if (options == message.end() || options->is_null()) return platform::HeaderList{};
  if (!options->is_object()) return fail(wrong_field("options", "an object"));
  auto headers = options->find("headers");
  if (headers == options->end() || headers->is_null()) return platform::HeaderList{};
  if (!headers->is_object()) return fail(wrong_field("options.headers", "an object"));
  platform::HeaderList list;
  for (const auto& [name, value] : headers->items()) {
    // The first non-string value ends the read, and its error names the header, e.g.
    // options.headers.X-Count for a number.
    if (!value.is_string()) return fail(wrong_field("options.headers." + name, "a string"));
    list.emplace_back(name, value.get<std::string>());
  }
  return list;
}

// Inside the single-quoted literal: a quote or backslash would end or bend it, a raw line
// break is not allowed in it, and U+2028/U+2029 are line breaks to older engines.
std::string single_quoted_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  // E2 80 A8 is the UTF-8 form of U+2028 and E2 80 A9 of U+2029; an E2 without two bytes after it
  // is copied as it is.
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

// The literal's length without building it, so an answer near the limit is not copied twice.
size_t single_quoted_literal_size(std::string_view text) {
  // Must count exactly what single_quoted_literal writes: 2 for the quotes, 2 per escaped quote,
  // backslash, CR or LF, 6 per U+2028/U+2029 (three input bytes), 1 otherwise; a'b counts 2+1+2+1
  // = 6.
  size_t size = 2;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' || c == '\'' || c == '\n' || c == '\r') {
      size += 2;
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      size += 6;
      i += 2;
    } else {
      size += 1;
    }
  }
  return size;
}

// Each byte as a decimal number, so {1, 255} becomes "[1,255]"; the reservation allows three
// digits and a comma per byte.
std::string bytes_as_json_array(const Bytes& bytes) {
  std::string out;
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(bytes[i]);
  }
  out += ']';
  return out;
}

}  // namespace

Result<InvokeRequest> parse_ipc_message(std::string_view text, const std::string& frame_url) {
  // Also out_of_range for a number beyond a double ("1e999"): a malformed message too.
  Result<OrderedJson> parsed = parse_json_text(text);
  if (!parsed) return std::unexpected(parsed.error());
  OrderedJson message = std::move(*parsed);
  if (!message.is_object()) return fail("invalid IPC message: expected a JSON object");

  Result<std::string> cmd = string_field(message, "cmd");
  if (!cmd) return std::unexpected(cmd.error());
  Result<uint32_t> callback = id_field(message, "callback");
  if (!callback) return std::unexpected(callback.error());
  Result<uint32_t> error = id_field(message, "error");
  if (!error) return std::unexpected(error.error());
  Result<platform::HeaderList> headers = option_headers(message);
  if (!headers) return std::unexpected(headers.error());
  Result<std::string> invoke_key = string_field(message, "__SHELL_INVOKE_KEY__");
  if (!invoke_key) return std::unexpected(invoke_key.error());

  // The page's invoke defaults its payload to {}; a message without one means the same.
  auto payload = message.find("payload");
  // The payload is moved out of the parsed message, which is not read again after this.
  OrderedJson body = payload == message.end() ? OrderedJson::object() : std::move(*payload);

  return InvokeRequest{
      .cmd = std::move(*cmd),
      .callback = *callback,
      .error = *error,
      .origin_url = frame_url,
      .body = std::move(body),
      .headers = std::move(*headers),
      .invoke_key = std::move(*invoke_key),
  };
}

std::string console_error_script(std::string_view text) {
  return "console.error(" + to_json_text(OrderedJson(std::string(text))) + ")";
}

std::string embed_json_in_script(std::string_view json_text, size_t max_literal_bytes) {
  // Only object or array text is ever wrapped; a short text, a string, a number or a literal such
  // as null stays as it is.
  const bool structured = json_text.starts_with('{') || json_text.starts_with('[');
  if (json_text.size() <= kInlineJsonLimit || !structured) return std::string(json_text);
  // When the escaped literal would be longer than the limit, the text is embedded raw instead;
  // with a limit of 20, a 20000-byte object stays raw.
  if (single_quoted_literal_size(json_text) > max_literal_bytes) return std::string(json_text);
  return "JSON.parse(" + single_quoted_literal(json_text) + ")";
}

std::string run_callback_script(uint32_t id, std::string_view json_text) {
  return "window.__SHELL_INTERNALS__.runCallback(" + std::to_string(id) + ", " + embed_json_in_script(json_text) +
         ")";
}

// ok_bytes answers reach the page as a JSON array of numbers; errors go to the `error` id with the
// error value's JSON text.
std::string ipc_message_answer_script(uint32_t callback, uint32_t error, const InvokeResponse& response) {
  switch (response.kind) {
    case InvokeResponse::Kind::ok_json:
      return run_callback_script(callback, response.json);
    case InvokeResponse::Kind::ok_bytes:
      return run_callback_script(callback, bytes_as_json_array(response.bytes));
    case InvokeResponse::Kind::error:
      return run_callback_script(error, response.json);
  }
  // Reached only if `kind` holds a value outside the three enumerators; the page then gets an
  // error.
  return run_callback_script(error, to_json_text(OrderedJson("unknown answer kind")));
}

}  // namespace lomis
