#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: it serves scripted
// responses by path, records every request, can speak TLS, and stops by itself (when
// destroyed, or after a minute at most).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "update/http_client_headers.h"

namespace lomis::test {

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: "/path?query", or "http://host/path" when sent to a proxy
  HttpHeaders headers;

  std::optional<std::string> header(std::string_view name) const;
};

enum class Framing {
  ContentLength,   // "Content-Length" of the whole body, unless the headers name one
  Chunked,         // one chunk per piece
  CloseDelimited,  // no length at all: the body ends when the connection closes
};

struct ScriptedResponse {
  int status = 200;
  HttpHeaders headers;
  std::vector<std::string> pieces;  // the body, each piece written and flushed on its own
  Framing framing = Framing::ContentLength;
  std::chrono::milliseconds delay_before_head{0};
  std::chrono::milliseconds delay_between_pieces{0};
  // Closes the connection after this many body bytes, whatever was announced.
  std::optional<size_t> cut_after_bytes;
};

ScriptedResponse body_response(std::string body, int status = 200);

struct TlsFiles {
  std::string certificate_chain;
  std::string private_key;
};

class LoopbackServer {
 public:
  explicit LoopbackServer(std::optional<TlsFiles> tls = std::nullopt);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Requests for a path that has no response get a 404.
  void serve(const std::string& path, ScriptedResponse response);

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" or "https://…" followed by `path`.
  std::string url(std::string_view path) const;
  std::vector<RecordedRequest> requests() const;

 private:
  struct Connection;
  void run();
  void handle(int socket);
  void respond(Connection& connection, const RecordedRequest& request);
  bool pause(std::chrono::milliseconds duration);  // false when the server is stopping

  void* tls_context_ = nullptr;  // SSL_CTX*, kept out of this header
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;
  std::map<std::string, ScriptedResponse> responses_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
uint16_t unused_port();

}  // namespace lomis::test
