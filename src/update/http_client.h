#pragma once
// HTTP GET for the updater: one libcurl easy handle per request, the response
// body handed to the caller piece by piece as it arrives. Blocking; meant for a
// task thread, never the main thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "base/url.h"
#include "update/http_client_headers.h"

namespace lomis {

// Null-terminated, so that .data() can be handed to C.
inline constexpr std::string_view kUpdaterUserAgent = "shell-plugin-updater/2.10.1";

struct HttpClientOptions {
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  // The whole exchange, connection to last byte; none leaves only the client's defaults.
  std::optional<std::chrono::milliseconds> timeout;
  // Every request goes through this proxy, whatever the environment says.
  std::optional<Url> proxy;
  // No proxy at all; wins over `proxy`.
  bool no_proxy = false;
};

struct HttpResponseHead {
  int status = 0;
  HttpHeaders headers;
};

struct HttpBodyHandler {
  // Called once, when the final response's status and headers are in and before
  // any of its body; returning false leaves the body unread.
  std::function<bool(const HttpResponseHead&)> on_head;
  // Called for every piece of the body in order; an error ends the exchange with it.
  std::function<Status(std::span<const uint8_t>)> on_piece;
};

struct HttpExchange {
  // The final response's head, once it arrived (whether or not its body was read).
  std::optional<HttpResponseHead> head;
  // What ended the exchange early: no connection, TLS, a time-out, a broken body, or
  // on_piece's error. Leaving the body unread on purpose is not an error.
  Status transfer;
};

class HttpClient {
 public:
  // Fails when the options cannot be used, such as a proxy URL of a kind the client
  // cannot speak to.
  static Result<HttpClient> create(HttpClientOptions options);

  // Follows up to ten redirects, over http and https only. Sends the User-Agent
  // above unless `headers` has one of its own.
  HttpExchange get(const Url& url, const HttpHeaders& headers, const HttpBodyHandler& handler) const;

 private:
  explicit HttpClient(HttpClientOptions options) : options_(std::move(options)) {}
  HttpClientOptions options_;
};

}  // namespace lomis
