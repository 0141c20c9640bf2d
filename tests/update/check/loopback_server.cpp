#include "loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace lomis::test {
namespace {

// After this the run loop stops accepting, even if the server is never destroyed.
constexpr auto kLifetime = std::chrono::seconds(60);
// A head that grows past this without a blank line is dropped before it is read further.
constexpr size_t kMaxRequestHead = 64 * 1024;
// Receive and send time-outs, so a silent client can block the single server thread for at most
// five seconds per call.
constexpr int kSocketTimeoutSeconds = 5;

// ASCII-only lower-casing, used to compare header names without regard to case or locale.
std::string to_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string path_of(std::string_view target) {
  if (auto scheme_end = target.find("://"); scheme_end != std::string_view::npos) {
    const auto path_start = target.find('/', scheme_end + 3);
    target = path_start == std::string_view::npos ? std::string_view("/") : target.substr(path_start);
  }
  return std::string(target.substr(0, target.find('?')));
}

// Splits the request line at its first two spaces into method and target, and fails only when
// there are fewer than two. Header lines without a colon are skipped, spaces before a value are
// trimmed but trailing ones are kept, and order and duplicates are preserved.
std::optional<RecordedRequest> parse_request_head(std::string_view head) {
  RecordedRequest request;
  const auto line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const auto first_blank = request_line.find(' ');
  const auto second_blank = request_line.find(' ', first_blank + 1);
  if (first_blank == std::string_view::npos || second_blank == std::string_view::npos) return std::nullopt;
  request.method = request_line.substr(0, first_blank);
  request.target = request_line.substr(first_blank + 1, second_blank - first_blank - 1);
  size_t at = line_end + 2;
  while (at < head.size()) {
    const auto end = head.find("\r\n", at);
    const std::string_view line = head.substr(at, end - at);
    at = end == std::string_view::npos ? head.size() : end + 2;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    request.headers.push_back(HttpHeader{std::string(line.substr(0, colon)), std::string(value)});
  }
  return request;
}

}  // namespace

// Gives the value that last_header_value picks among the recorded headers, as an owned string.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  auto value = last_header_value(headers, name);
  if (!value) return std::nullopt;
  return std::string(*value);
}

// The whole body goes out as a single piece, framed by default with a computed Content-Length.
ScriptedResponse body_response(std::string body, int status) {
  ScriptedResponse response;
  response.status = status;
  response.pieces.push_back(std::move(body));
  return response;
}

// Owns the accepted socket and any TLS session and releases both when it goes out of scope, so
// every early return in handle closes the connection.
struct LoopbackServer::Connection {
  int socket = -1;
  SSL* tls = nullptr;

  ~Connection() {
    if (tls != nullptr) {
      SSL_shutdown(tls);
      SSL_free(tls);
    }
    if (socket >= 0) close(socket);
  }

  // Returns the byte count, or zero or less on close or error, which the caller treats alike.
  long read_some(char* buffer, size_t size) {
    if (tls != nullptr) return SSL_read(tls, buffer, static_cast<int>(size));
    return recv(socket, buffer, size, 0);
  }

  // Loops because a single send or SSL_write may take only part of the data; MSG_NOSIGNAL keeps a
  // closed plain socket from raising SIGPIPE.
  bool write_all(std::string_view data) {
    while (!data.empty()) {
      const long written = tls != nullptr ? SSL_write(tls, data.data(), static_cast<int>(data.size()))
                                          : send(socket, data.data(), data.size(), MSG_NOSIGNAL);
      if (written <= 0) return false;
      data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
  }
};

LoopbackServer::LoopbackServer(std::optional<TlsFiles> tls) {
  // The clients under test follow the environment's proxy settings by default; requests
  // meant for this server must not be sent elsewhere.
  for (const char* variable : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    unsetenv(variable);
  }
  // The TLS context is loaded once, and a bad certificate or key throws before any socket exists.
  if (tls) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr ||
        SSL_CTX_use_certificate_chain_file(context, tls->certificate_chain.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, tls->private_key.c_str(), SSL_FILETYPE_PEM) != 1) {
      SSL_CTX_free(context);
      throw std::runtime_error("loopback server: cannot load the TLS certificate");
    }
    tls_context_ = context;
  }

  // Binding to port 0 lets the system choose a free port, which getsockname reads back for port_.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // The thread starts last, after every member that run reads has been set.
  thread_ = std::thread([this] { run(); });
}

// stopping_ is set under the lock so that a pause in progress wakes and returns false; the pipe
// write then makes poll return. The join must come before the descriptors the thread polls are
// closed.
LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_changed_.notify_all();
  const char wake = 1;
  (void)!write(wake_[1], &wake, 1);
  thread_.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
  // With no TLS the context is null, which SSL_CTX_free accepts.
  SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
}

void LoopbackServer::serve(const std::string& path, ScriptedResponse response) {
  std::lock_guard lock(mutex_);
  // A later call for the same path replaces the earlier response, and it may be made while the
  // server is running.
  responses_.insert_or_assign(path, std::move(response));
}

std::string LoopbackServer::url(std::string_view path) const {
  return std::string(tls_context_ != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         std::string(path);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// A zero duration only checks the flag; otherwise it waits the whole duration unless the server
// starts stopping.
bool LoopbackServer::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return !stopping_changed_.wait_for(lock, duration, [this] { return stopping_; });
}

void LoopbackServer::run() {
  // A client that hangs up mid-response must not end the test process.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // The mask applies only to this thread, covering SSL_write, which has no MSG_NOSIGNAL.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

  const auto deadline = std::chrono::steady_clock::now() + kLifetime;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamped at zero because a negative timeout would make poll wait forever; a timeout or
    // interruption loops back to the deadline check.
    if (poll(watched, 2, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) continue;
    // Readable wake pipe: the destructor wants the thread to end.
    if (watched[1].revents != 0) return;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) handle(client);
  }
}

void LoopbackServer::handle(int socket) {
  Connection connection;
  connection.socket = socket;
  const timeval timeout{kSocketTimeoutSeconds, 0};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (tls_context_ != nullptr) {
    connection.tls = SSL_new(static_cast<SSL_CTX*>(tls_context_));
    SSL_set_fd(connection.tls, socket);
    if (SSL_accept(connection.tls) != 1) {
      ERR_clear_error();
      // Freed here and cleared, so the Connection destructor does not shut down a session whose
      // handshake failed.
      SSL_free(connection.tls);
      connection.tls = nullptr;
      return;  // the client refused the certificate, as some tests want
    }
  }

  std::string head;
  char buffer[4096];
  // Reads until the blank line that ends the head; any bytes after it, such as a request body, are
  // ignored.
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > kMaxRequestHead) return;
    const long received = connection.read_some(buffer, sizeof buffer);
    if (received <= 0) return;
    head.append(buffer, static_cast<size_t>(received));
  }
  // The cut keeps the CRLF of the last header line and drops the blank line, as parse_request_head
  // expects.
  auto request = parse_request_head(head.substr(0, head.find("\r\n\r\n") + 2));
  if (!request) return;
  {
    std::lock_guard lock(mutex_);
    // Recorded before responding, so requests() lists it even when the response is delayed, cut or
    // abandoned.
    requests_.push_back(*request);
  }
  respond(connection, *request);
}

void LoopbackServer::respond(Connection& connection, const RecordedRequest& request) {
  ScriptedResponse response;
  {
    std::lock_guard lock(mutex_);
    auto it = responses_.find(path_of(request.target));
    // Copied, so that the lock is not held while writing or pausing.
    response = it != responses_.end() ? it->second : body_response("no such file", 404);
  }
  if (!pause(response.delay_before_head)) return;

  size_t body_size = 0;
  for (const std::string& piece : response.pieces) body_size += piece.size();
  // The reason phrase is deliberately not the standard one: clients must not show it.
  std::string text = "HTTP/1.1 " + std::to_string(response.status) + " Scripted\r\n";
  bool has_length = false;
  for (const HttpHeader& header : response.headers) {
    text += header.name + ": " + header.value + "\r\n";
    // Matched case-insensitively, so that any scripted Content-Length, even an unparsable one like
    // "abc", replaces the computed one.
    has_length = has_length || to_lower(header.name) == "content-length";
  }
  if (response.framing == Framing::ContentLength && !has_length) {
    text += "Content-Length: " + std::to_string(body_size) + "\r\n";
  }
  if (response.framing == Framing::Chunked) text += "Transfer-Encoding: chunked\r\n";
  // One request per connection; for CloseDelimited this close is what ends the body.
  text += "Connection: close\r\n\r\n";
  if (!connection.write_all(text)) return;

  size_t sent = 0;
  for (size_t i = 0; i < response.pieces.size(); ++i) {
    if (i > 0 && !pause(response.delay_between_pieces)) return;
    std::string_view piece = response.pieces[i];
    // For example, with a cut after 100 bytes and a first piece of 1000, only 100 bytes are
    // written and the loop returns before the next piece.
    if (response.cut_after_bytes) {
      if (sent >= *response.cut_after_bytes) return;
      piece = piece.substr(0, *response.cut_after_bytes - sent);
    }
    sent += piece.size();
    std::string data(piece);
    if (response.framing == Framing::Chunked) {
      char size_line[32];
      // Chunk sizes are hexadecimal, so a 1000-byte piece is announced as "3e8".
      std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
      data = size_line + data + "\r\n";
    }
    if (!connection.write_all(data)) return;
  }
  // A cut body also gets no terminating chunk, so the client sees an incomplete transfer.
  if (response.cut_after_bytes && sent >= *response.cut_after_bytes) return;
  if (response.framing == Framing::Chunked) connection.write_all("0\r\n\r\n");
}

// Binds a probe socket to port 0 to learn a free port, then closes it, so nothing listens there
// when the port is returned.
uint16_t unused_port() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

}  // namespace lomis::test
