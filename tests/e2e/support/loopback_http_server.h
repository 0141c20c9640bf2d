#pragma once
// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port, for pages that the real web
// view loads in end-to-end tests and benchmarks. It records every request it receives.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"

namespace lomis::testing {

struct HttpRequest {
  std::string method;
  std::string target;  // path and query, as sent
  std::string path;    // target without the query
  std::string query;
  std::map<std::string, std::string> headers;  // names in lower case
  std::chrono::steady_clock::time_point received;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
};

class LoopbackHttpServer {
 public:
  // Answers a request; called on a server thread.
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  static Result<std::unique_ptr<LoopbackHttpServer>> start(Handler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const;

  std::vector<HttpRequest> requests() const;
  // The first request whose path is `path`, if one has arrived.
  std::optional<HttpRequest> first_request(const std::string& path) const;
  // Blocks the calling thread until a request for `path` arrives or `timeout` passes.
  std::optional<HttpRequest> wait_for(const std::string& path, std::chrono::milliseconds timeout) const;

 private:
  LoopbackHttpServer(int listener, uint16_t port, Handler handler);
  void accept_loop();
  void serve(int connection);

  int listener_;
  uint16_t port_;
  Handler handler_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<HttpRequest> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// The value of `name` in a query string such as "a=1&b=two", percent-decoded.
std::optional<std::string> query_value(const std::string& query, const std::string& name);

}  // namespace lomis::testing
