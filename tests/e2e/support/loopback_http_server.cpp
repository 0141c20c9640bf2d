/*
 * Runs a blocking HTTP/1.1 server on the loopback interface with one thread per connection. start
 * binds a listening socket to an ephemeral port, and the constructor launches accept_loop, which
 * polls the listener and spawns a serve thread for each connection. serve reads the request head
 * and records the parsed request under mutex_. It then wakes anyone in wait_for through arrived_,
 * sends the handler's response and closes the connection. The destructor sets stopping_, which
 * both loops check, and joins every thread before returning.
 */
#include "loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace lomis::testing {
namespace {

// Caps the bytes serve reads while looking for the end of the head; the buffer stops growing once
// it passes 64 KiB.
constexpr size_t kMaxHeaderBytes = 64 * 1024;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Drops leading spaces and tabs and trailing ones along with a carriage return; an all-blank value
// gives "".
std::string trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// The head holds the request line and header lines separated by CRLF, without the final blank
// line. A header line with no colon is skipped, and a repeated name keeps its last value.
std::optional<HttpRequest> parse_head(const std::string& head) {
  HttpRequest request;
  size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  size_t first_space = request_line.find(' ');
  size_t second_space = request_line.find(' ', first_space + 1);
  // The request line needs two spaces. Example: "GET /a?b=1 HTTP/1.1" gives method GET, target
  // /a?b=1, path /a and query b=1.
  if (first_space == std::string::npos || second_space == std::string::npos) return std::nullopt;
  request.method = request_line.substr(0, first_space);
  request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
  size_t question = request.target.find('?');
  request.path = request.target.substr(0, question);
  if (question != std::string::npos) request.query = request.target.substr(question + 1);

  size_t position = line_end + 2;
  while (position < head.size()) {
    size_t end = head.find("\r\n", position);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(position, end - position);
    size_t colon = line.find(':');
    // Names are lower-cased so that lookups ignore case, and values are trimmed of surrounding
    // blanks.
    if (colon != std::string::npos) request.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
    position = end + 2;
  }
  return request;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    // Any other status gets a generic reason phrase; the number carries the meaning.
    default: return "Status";
  }
}

// Loops because send may write only part of the data. A signal interruption retries, while any
// other error or a zero write gives up silently. MSG_NOSIGNAL keeps a peer that closed early from
// raising SIGPIPE in the test process.
void send_all(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// '+' becomes a space, as in form-encoded queries, and %XX with two hex digits becomes that byte,
// so "a%20b+c" gives "a b c". A '%' without two hex digits after it is kept as it is.
std::string percent_decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// Pairs are split on '&', and each name is compared after decoding. Example: for "b" in
// "a=1&b=two", the first pair "a=1" does not match, then position 4 gives "b=two" and the result
// "two". A name with no '=' gives "", and an absent name gives nullopt.
std::optional<std::string> query_value(const std::string& query, const std::string& name) {
  size_t position = 0;
  // The <= lets the last pair, which ends at the string's end, be read; position then passes size
  // and the loop ends.
  while (position <= query.size()) {
    size_t end = query.find('&', position);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(position, end - position);
    size_t equals = pair.find('=');
    if (percent_decode(pair.substr(0, equals)) == name) {
      return equals == std::string::npos ? std::string() : percent_decode(pair.substr(equals + 1));
    }
    position = end + 1;
  }
  return std::nullopt;
}

Result<std::unique_ptr<LoopbackHttpServer>> LoopbackHttpServer::start(Handler handler) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return fail(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads which one it chose.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // errno is copied before close, which may change it.
    std::string error = std::strerror(errno);
    ::close(listener);
    return fail("cannot listen on 127.0.0.1: " + error);
  }
  return std::unique_ptr<LoopbackHttpServer>(
      new LoopbackHttpServer(listener, ntohs(address.sin_port), std::move(handler)));
}

LoopbackHttpServer::LoopbackHttpServer(int listener, uint16_t port, Handler handler)
    : listener_(listener), port_(port), handler_(std::move(handler)) {
  // The thread starts at the end of the constructor, after every member it uses has been set.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Setting stopping_ ends accept_loop within one 50 ms poll and stops serve threads between
  // reads.
  stopping_ = true;
  acceptor_.join();
  ::close(listener_);
  // No new connection threads start once the acceptor has ended.
  for (std::thread& connection : connections_) connection.join();
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns a copy, so callers can read it while server threads keep appending.
std::vector<HttpRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::optional<HttpRequest> LoopbackHttpServer::first_request(const std::string& path) const {
  std::lock_guard lock(mutex_);
  for (const HttpRequest& request : requests_) {
    if (request.path == path) return request;
  }
  return std::nullopt;
}

// The predicate rescans all requests on each wake-up and keeps the first match; on timeout found
// stays empty.
std::optional<HttpRequest> LoopbackHttpServer::wait_for(const std::string& path,
                                                        std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  std::optional<HttpRequest> found;
  arrived_.wait_for(lock, timeout, [&] {
    for (const HttpRequest& request : requests_) {
      if (request.path == path) {
        found = request;
        return true;
      }
    }
    return false;
  });
  return found;
}

void LoopbackHttpServer::accept_loop() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms timeout lets the loop see stopping_ even when no client connects; errors and
    // timeouts just go round again.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, connection] { serve(connection); });
  }
}

void LoopbackHttpServer::serve(int connection) {
  // A browser may open a connection it never uses; it must not hold up the test's end.
  timeval timeout{2, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string data;
  char buffer[4096];
  size_t head_end = std::string::npos;
  // Reading stops at the blank line, end of stream, an error, the 2 s receive timeout, stopping_
  // or the size cap; any request body is never read.
  while (!stopping_ && head_end == std::string::npos && data.size() < kMaxHeaderBytes) {
    ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
    // The whole buffer is searched each time, so a terminator split across two reads is still
    // found.
    head_end = data.find("\r\n\r\n");
  }
  std::optional<HttpRequest> request;
  if (head_end != std::string::npos) request = parse_head(data.substr(0, head_end));
  // A connection without a complete, parseable head is closed with no reply.
  if (!request) {
    ::close(connection);
    return;
  }
  // The request is recorded and announced before the handler runs, so wait_for may return while
  // the reply is still being built.
  request->received = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(*request);
  }
  arrived_.notify_all();

  HttpResponse response = handler_(*request);
  // Content-Length and Connection: close mark exactly where the reply ends, and each connection
  // serves one request. no-store asks the client not to cache the answer.
  std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n" +
                      "Content-Type: " + response.content_type + "\r\n" +
                      "Content-Length: " + std::to_string(response.body.size()) + "\r\n" +
                      "Cache-Control: no-store\r\nConnection: close\r\n\r\n" + response.body;
  // shutdown signals the end of the reply to the peer before the descriptor is closed.
  send_all(connection, reply);
  ::shutdown(connection, SHUT_WR);
  ::close(connection);
}

}  // namespace lomis::testing
