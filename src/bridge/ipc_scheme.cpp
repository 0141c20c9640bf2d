/*
 * Converts requests on the custom "ipc" scheme into InvokeRequests, and answers into scheme
 * responses. The method is checked first by ipc_scheme_answer_by_method, and only a POST goes on
 * to parse_ipc_scheme_request. That function reads the command from the URL path, and the key,
 * origin and two numeric ids from headers, then decodes the body by its content type. Every
 * response, success or failure, passes through with_cors so the page's script can read it.
 */
#include "bridge/ipc_scheme.h"

#include <string_view>

#include "base/json_text.h"
#include "base/url.h"
#include "bridge/header_values.h"
#include "bridge/media_type.h"
#include "config/assets.h"

namespace lomis {
namespace {

constexpr std::string_view kJsonType = "application/json";
constexpr std::string_view kBytesType = "application/octet-stream";

// The page reads Shell-Response from script, which CORS hides unless it is exposed.
platform::HeaderList with_cors(platform::HeaderList headers) {
  headers.emplace_back("Access-Control-Allow-Origin", "*");
  headers.emplace_back("Access-Control-Expose-Headers", "Shell-Response");
  return headers;
}

// Copies the text's bytes unchanged; serves both JSON answers and plain-text failures.
std::vector<uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The texts of one numeric id header, in the order they are checked.
struct IdHeader {
  const char* name;
  const char* missing;
  const char* not_text;
  const char* not_number;
};

// The callback and error headers differ only in their names and texts, so one reader serves both.
constexpr IdHeader kCallbackHeader{"Shell-Callback", "missing Shell-Callback header",
                                   "Shell callback header value must be a string",
                                   "Shell callback header value must be a numeric string"};
constexpr IdHeader kErrorHeader{"Shell-Error", "missing Shell-Error header", "Shell error header value must be a string",
                                "Shell error header value must be a numeric string"};

// Three failures in order: absent, not printable ASCII, not a plain decimal fitting 32 bits; "12"
// gives 12, while "+12", " 12" and "4294967296" are not numbers.
Result<uint32_t> read_id_header(const platform::HeaderList& headers, const IdHeader& header) {
  const std::string* value = find_header(headers, header.name);
  if (!value) return fail(header.missing);
  if (!is_visible_ascii(*value)) return fail(header.not_text);
  std::optional<uint32_t> id = parse_decimal_u32(*value);
  if (!id) return fail(header.not_number);
  return *id;
}

// The command is the URL's path with one leading slash removed and percent escapes decoded, so
// /plugin%3Aimage%7Cnew reads as plugin:image|new.
Result<std::string> read_command(const std::string& url) {
  Result<Url> parsed = Url::parse(url);
  if (!parsed) return std::unexpected(parsed.error());
  std::string path = parsed->pathname();
  std::string_view command = path;
  if (command.starts_with('/')) command.remove_prefix(1);
  return percent_decode_lossy(command);
}

// The essence of the declared type; a value that is not plain text counts as undeclared.
Result<std::string> read_content_type(const platform::HeaderList& headers) {
  // A missing Content-Type, or one with bytes outside printable ASCII, is treated as octet-stream;
  // only a present but malformed one is an error.
  const std::string* value = find_header(headers, "Content-Type");
  if (!value || !is_visible_ascii(*value)) return std::string(kBytesType);
  std::optional<std::string> essence = media_type_essence(*value);
  if (!essence) return fail("unknown content type");
  return *essence;
}

Result<std::string> read_invoke_key(const platform::HeaderList& headers) {
  const std::string* value = find_header(headers, "Shell-Invoke-Key");
  if (!value) return fail("missing Shell-Invoke-Key header");
  if (!is_visible_ascii(*value)) return fail("Shell invoke key header value must be a string");
  return *value;
}

// The origin returned is the URL parser's serialization, not the header's raw text.
Result<std::string> read_origin(const platform::HeaderList& headers) {
  const std::string* value = find_header(headers, "Origin");
  if (!value) return fail("missing Origin header");
  if (!is_visible_ascii(*value)) return fail("Origin header value must be a string");
  Result<Url> origin = Url::parse(*value);
  if (!origin) return fail("Origin header is not a valid URL");
  return origin->href();
}

// Only two essences are read: octet-stream passes a copy of the bytes, JSON is parsed, and
// anything else, e.g. text/plain, is rejected by name. An empty JSON body means {}, as in a posted
// message without payload.
Result<InvokeBody> read_body(const std::string& content_type, const std::vector<uint8_t>& body) {
  if (content_type == kBytesType) return InvokeBody(Bytes(body));
  if (content_type != kJsonType) return fail("content type " + content_type + " is not implemented");
  if (body.empty()) return InvokeBody(OrderedJson::object());
  // A syntax error, or a number too large for a double ("1e999"), which the parser
  // reports as out_of_range: both are the page's malformed body.
  Result<OrderedJson> value = parse_json_text(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  if (!value) return std::unexpected(value.error());
  return InvokeBody(std::move(*value));
}

}  // namespace

std::optional<platform::SchemeResponse> ipc_scheme_answer_by_method(const std::string& method) {
  // No response for POST tells the caller to go on and parse the request.
  if (method == "POST") return std::nullopt;
  if (method == "OPTIONS") {
    return platform::SchemeResponse{200, with_cors({{"Access-Control-Allow-Headers", "*"}}), {}};
  }
  return ipc_scheme_failure(405, "only POST and OPTIONS are allowed");
}

Result<InvokeRequest> parse_ipc_scheme_request(const platform::SchemeRequest& request) {
  const platform::HeaderList& headers = request.headers;
  Result<std::string> command = read_command(request.url);
  if (!command) return std::unexpected(command.error());
  Result<std::string> content_type = read_content_type(headers);
  if (!content_type) return std::unexpected(content_type.error());
  Result<std::string> invoke_key = read_invoke_key(headers);
  if (!invoke_key) return std::unexpected(invoke_key.error());
  Result<std::string> origin = read_origin(headers);
  if (!origin) return std::unexpected(origin.error());
  Result<uint32_t> callback = read_id_header(headers, kCallbackHeader);
  if (!callback) return std::unexpected(callback.error());
  Result<uint32_t> error = read_id_header(headers, kErrorHeader);
  if (!error) return std::unexpected(error.error());
  Result<InvokeBody> body = read_body(*content_type, request.body);
  if (!body) return std::unexpected(body.error());

  // The headers are copied whole into the request, including those already read above.
  return InvokeRequest{
      .cmd = std::move(*command),
      .callback = *callback,
      .error = *error,
      .origin_url = std::move(*origin),
      .body = std::move(*body),
      .headers = headers,
      .invoke_key = std::move(*invoke_key),
  };
}

platform::SchemeResponse ipc_scheme_answer(const InvokeResponse& response) {
  // Errors are also sent with status 200; only Shell-Response tells the page whether the call
  // succeeded. Byte answers carry their bytes, and every other kind carries the JSON text.
  const bool bytes = response.kind == InvokeResponse::Kind::ok_bytes;
  platform::HeaderList headers{
      {"Shell-Response", response.is_ok() ? "ok" : "error"},
      {"Content-Type", std::string(bytes ? kBytesType : kJsonType)},
  };
  return platform::SchemeResponse{200, with_cors(std::move(headers)),
                                  bytes ? response.bytes : text_bytes(response.json)};
}

// The status is passed through as given; unlike ipc_scheme_answer there is no Shell-Response
// header.
platform::SchemeResponse ipc_scheme_failure(int status, const std::string& text) {
  return platform::SchemeResponse{status, with_cors({{"Content-Type", "text/plain"}}), text_bytes(text)};
}

}  // namespace lomis
