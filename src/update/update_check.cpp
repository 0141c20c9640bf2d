#include "update/update_check.h"

#include <string>

#include "update/manifest.h"
#include "update/update_check_decide.h"
#include "update/update_check_errors.h"
#include "update/update_check_request.h"

namespace lomis {
namespace {

// How one endpoint answered.
struct EndpointAnswer {
  enum class Kind {
    RequestFailed,  // nothing usable came back: try the next endpoint, remembering why
    NotSuccess,     // a status outside 2xx: try the next endpoint
    NoContent,      // 204: no update, whatever the other endpoints would say
    Unreadable,     // a 2xx whose body could not be read or is not JSON: the check ends
    Manifest,       // JSON, to be read as a manifest
  };
  Kind kind;
  Error error;
  OrderedJson json;
};

std::string strip_json_exception_id(std::string message) {
  // "[json.exception.parse_error.101] parse error at ..." reads better without the id.
  if (message.starts_with("[json.exception.")) {
    if (auto end = message.find("] "); end != std::string::npos) message.erase(0, end + 2);
  }
  return message;
}

EndpointAnswer ask_endpoint(const HttpClient& client, const Url& url, const HttpHeaders& headers) {
  std::string body;
  HttpBodyHandler handler{
      .on_head = [](const HttpResponseHead& head) { return head.status >= 200 && head.status <= 299 && head.status != 204; },
      .on_piece =
          [&body](std::span<const uint8_t> piece) {
            body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            return Status{};
          },
  };
  HttpExchange exchange = client.get(url, headers, handler);

  using Kind = EndpointAnswer::Kind;
  if (!exchange.head) {
    Error error = exchange.transfer ? Error{"no response from " + url.href()} : exchange.transfer.error();
    return {Kind::RequestFailed, std::move(error), {}};
  }
  const int status = exchange.head->status;
  if (status < 200 || status > 299) return {Kind::NotSuccess, {}, {}};
  if (status == 204) return {Kind::NoContent, {}, {}};
  if (!exchange.transfer) return {Kind::Unreadable, exchange.transfer.error(), {}};
  try {
    return {Kind::Manifest, {}, OrderedJson::parse(body)};
  } catch (const OrderedJson::exception& e) {
    return {Kind::Unreadable, Error{"the release manifest from " + url.href() +
                                    " is not valid JSON: " + strip_json_exception_id(e.what())},
            {}};
  }
}

}  // namespace

Result<std::optional<UpdateOffer>> check_for_update(const UpdateCheckContext& context) {
  if (context.endpoints.empty()) return fail(std::string(kNoEndpointsError));
  auto client = HttpClient::create(context.client);
  if (!client) return std::unexpected(client.error());
  // Decided once, before the first endpoint.
  const HttpHeaders headers = manifest_request_headers(context.headers);

  std::optional<Error> last_error;
  for (const Url& endpoint : context.endpoints) {
    auto url = endpoint_request_url(endpoint, context);
    if (!url) return std::unexpected(url.error());

    EndpointAnswer answer = ask_endpoint(*client, *url, headers);
    switch (answer.kind) {
      case EndpointAnswer::Kind::RequestFailed:
        last_error = std::move(answer.error);
        continue;
      case EndpointAnswer::Kind::NotSuccess:
        continue;
      case EndpointAnswer::Kind::NoContent:
        return std::optional<UpdateOffer>();
      case EndpointAnswer::Kind::Unreadable:
        return std::unexpected(std::move(answer.error));
      case EndpointAnswer::Kind::Manifest:
        break;
    }
    auto manifest = read_release_manifest(answer.json);
    if (!manifest) {
      last_error = manifest.error();
      continue;
    }
    return decide_update(*manifest, std::move(answer.json), context);
  }
  if (last_error) return std::unexpected(std::move(*last_error));
  return fail(std::string(kNoValidReleaseJsonError));
}

}  // namespace lomis
