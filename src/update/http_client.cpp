#include "update/http_client.h"

#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <string>

#include "shell/task_runtime.h"
#include "update/http_client_test_hooks.h"

namespace lomis {
namespace {

constexpr long kMaxRedirects = 10;
constexpr long kConnectTimeoutMs = 30'000;
// A request without a time-out of its own still ends when the connection stalls,
// so that no check or download can hang for ever.
constexpr long kStallLimitBytesPerSecond = 1;
constexpr long kStallSeconds = 60;
// Fewer, larger pieces: a 100 MB archive arrives in hundreds of callbacks, not thousands.
constexpr long kReceiveBufferBytes = 256 * 1024;
// The client speaks HTTP; a manifest must not be able to point it at files or other protocols.
constexpr const char* kAllowedProtocols = "http,https";

constexpr std::string_view kProxySchemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};

void ensure_curl_ready() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)result;
}

// libcurl is told to leave signal handlers alone (requests run on several threads at
// once), so a write to a connection the peer has closed must not end the process:
// SIGPIPE is held back on this thread during the request, and one that was raised is
// taken away before the mask is restored.
class SigpipeHold {
 public:
  SigpipeHold() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~SigpipeHold() {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) && !sigismember(&previous_, SIGPIPE)) {
      const timespec zero{0, 0};
      sigtimedwait(&pipe_, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeHold(const SigpipeHold&) = delete;
  SigpipeHold& operator=(const SigpipeHold&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
};

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool is_redirect(const HttpResponseHead& head) {
  return head.status >= 300 && head.status < 400 && head.status != 304 && has_header(head.headers, "Location");
}

// What one request has received so far; libcurl's callbacks write into it.
struct Transfer {
  explicit Transfer(const HttpBodyHandler& handler) : handler(handler) {}

  const HttpBodyHandler& handler;
  HttpResponseHead receiving;
  std::optional<HttpResponseHead> head;  // the last response whose head was complete
  bool head_delivered = false;
  bool stopped_on_purpose = false;
  std::optional<Error> handler_error;

  // Interim (1xx) responses are dropped; a redirect's head is replaced by the next one.
  void on_header_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      receiving = HttpResponseHead{};
      const auto blank = line.find(' ');
      if (blank != std::string_view::npos) {
        const std::string_view code = line.substr(blank + 1, 3);
        if (code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
          receiving.status = std::stoi(std::string(code));
        }
      }
      return;
    }
    if (line.empty()) {
      if (receiving.status >= 200) head = receiving;
      return;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !receiving.headers.empty()) {
      receiving.headers.back().value += " " + std::string(trim_blanks(line));
      return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    receiving.headers.push_back(
        HttpHeader{std::string(trim_blanks(line.substr(0, colon))), std::string(trim_blanks(line.substr(colon + 1)))});
  }

  // Returns whether the body is wanted.
  bool deliver_head() {
    head_delivered = true;
    if (!handler.on_head) return true;
    return handler.on_head(head.value_or(HttpResponseHead{}));
  }

  bool on_body_piece(std::span<const uint8_t> piece) {
    if (!head_delivered && !deliver_head()) {
      stopped_on_purpose = true;
      return false;
    }
    if (!handler.on_piece) return true;
    Status status = handler.on_piece(piece);
    if (!status) {
      handler_error = status.error();
      return false;
    }
    return true;
  }
};

size_t header_callback(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  try {
    transfer->on_header_line(std::string_view(buffer, size * count));
  } catch (const std::exception& e) {
    transfer->handler_error = Error{std::string("could not read the response headers: ") + e.what()};
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

size_t write_callback(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  try {
    const std::span<const uint8_t> piece(reinterpret_cast<const uint8_t*>(buffer), size * count);
    return transfer->on_body_piece(piece) ? size * count : CURL_WRITEFUNC_ERROR;
  } catch (const std::bad_alloc&) {
    transfer->handler_error = Error{"not enough memory to hold the response body"};
  } catch (const std::exception& e) {
    transfer->handler_error = Error{std::string("could not read the response body: ") + e.what()};
  }
  return CURL_WRITEFUNC_ERROR;
}

// Called at least once a second while a transfer runs, also while it connects.
int ending_callback(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return tasks_ending() ? 1 : 0; }

Result<HeaderList> make_header_list(const HttpHeaders& headers) {
  HeaderList list;
  for (const HttpHeader& header : headers) {
    if (auto valid = validate_header(header.name, header.value); !valid) return std::unexpected(valid.error());
    // "Name:" with nothing after it would make libcurl drop the header; "Name;" sends it empty.
    const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    curl_slist* appended = curl_slist_append(list.get(), line.c_str());
    if (appended == nullptr) return fail("not enough memory to form the request headers");
    (void)list.release();  // `appended` is the same list, one line longer
    list.reset(appended);
  }
  return list;
}

long clamp_to_long_ms(std::chrono::milliseconds duration) {
  // libcurl reads 0 as "no time-out"; a time-out of 0 ms means the least there is.
  return static_cast<long>(std::clamp<std::chrono::milliseconds::rep>(duration.count(), 1, LONG_MAX));
}

// Collects the result of every curl_easy_setopt, keeping the first failure.
class OptionSetter {
 public:
  explicit OptionSetter(CURL* easy) : easy_(easy) {}
  template <class Value>
  void set(CURLoption option, Value value) {
    const CURLcode code = curl_easy_setopt(easy_, option, value);
    if (code != CURLE_OK && first_failure_ == CURLE_OK) first_failure_ = code;
  }
  Status status() const {
    if (first_failure_ == CURLE_OK) return {};
    return fail(std::string("could not set up the HTTP request: ") + curl_easy_strerror(first_failure_));
  }

 private:
  CURL* easy_;
  CURLcode first_failure_ = CURLE_OK;
};

}  // namespace

Result<HttpClient> HttpClient::create(HttpClientOptions options) {
  if (options.proxy && !options.no_proxy) {
    const Url& proxy = *options.proxy;
    const std::string scheme = proxy.scheme();
    if (std::find(std::begin(kProxySchemes), std::end(kProxySchemes), scheme) == std::end(kProxySchemes)) {
      return fail("invalid proxy URL `" + proxy.href() + "`: the scheme `" + scheme +
                  "` is not supported (use http, https, socks4, socks4a, socks5 or socks5h)");
    }
    if (proxy.host().empty()) return fail("invalid proxy URL `" + proxy.href() + "`: it has no host");
  }
  return HttpClient(std::move(options));
}

HttpExchange HttpClient::get(const Url& url, const HttpHeaders& headers, const HttpBodyHandler& handler) const {
  ensure_curl_ready();
  const std::string failure_prefix = "request to " + url.href() + " failed: ";
  EasyHandle easy(curl_easy_init());
  if (!easy) return HttpExchange{std::nullopt, fail(failure_prefix + "the HTTP client could not be started")};

  auto header_list = make_header_list(headers);
  if (!header_list) return HttpExchange{std::nullopt, std::unexpected(header_list.error())};

  Transfer transfer(handler);
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::optional<std::filesystem::path> extra_ca_file = extra_ca_file_for_tests();
  const std::string extra_ca_text = extra_ca_file ? extra_ca_file->string() : std::string();

  OptionSetter options(easy.get());
  options.set(CURLOPT_ERRORBUFFER, error_buffer);
  options.set(CURLOPT_URL, url.href().c_str());
  options.set(CURLOPT_HTTPGET, 1L);
  options.set(CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  options.set(CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
  options.set(CURLOPT_FOLLOWLOCATION, 1L);
  options.set(CURLOPT_MAXREDIRS, kMaxRedirects);
  options.set(CURLOPT_USERAGENT, kUpdaterUserAgent.data());
  options.set(CURLOPT_HTTPHEADER, header_list->get());
  options.set(CURLOPT_NOSIGNAL, 1L);
  options.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  options.set(CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  // The application is ending: the transfer gives up rather than keep the process.
  options.set(CURLOPT_NOPROGRESS, 0L);
  options.set(CURLOPT_XFERINFOFUNCTION, ending_callback);
  options.set(CURLOPT_LOW_SPEED_LIMIT, kStallLimitBytesPerSecond);
  options.set(CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  options.set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  options.set(CURLOPT_HEADERFUNCTION, header_callback);
  options.set(CURLOPT_HEADERDATA, &transfer);
  options.set(CURLOPT_WRITEFUNCTION, write_callback);
  options.set(CURLOPT_WRITEDATA, &transfer);
  options.set(CURLOPT_SSL_VERIFYPEER, options_.accept_invalid_certs ? 0L : 1L);
  options.set(CURLOPT_SSL_VERIFYHOST, options_.accept_invalid_hostnames ? 0L : 2L);
  if (options_.timeout) options.set(CURLOPT_TIMEOUT_MS, clamp_to_long_ms(*options_.timeout));
  if (options_.no_proxy) {
    options.set(CURLOPT_PROXY, "");  // also ignores the proxy variables of the environment
  } else if (options_.proxy) {
    options.set(CURLOPT_PROXY, options_.proxy->href().c_str());
    options.set(CURLOPT_NOPROXY, "");  // "all requests go through it", whatever no_proxy says
  }
  if (extra_ca_file) {
    options.set(CURLOPT_CAINFO, extra_ca_text.c_str());
    options.set(CURLOPT_PROXY_CAINFO, extra_ca_text.c_str());
  }
  if (auto ready = options.status(); !ready) return HttpExchange{std::nullopt, std::unexpected(ready.error())};

  CURLcode code;
  {
    SigpipeHold hold;
    code = curl_easy_perform(easy.get());
  }

  if (transfer.handler_error) return HttpExchange{transfer.head, std::unexpected(*transfer.handler_error)};
  if (transfer.stopped_on_purpose) return HttpExchange{transfer.head, {}};
  if (code != CURLE_OK) {
    const std::string detail = error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code);
    // A redirect that could not be followed is not the answer; the failure is.
    std::optional<HttpResponseHead> head = transfer.head;
    if (head && is_redirect(*head)) head.reset();
    return HttpExchange{std::move(head), fail(failure_prefix + detail)};
  }
  if (!transfer.head) return HttpExchange{std::nullopt, fail(failure_prefix + "the server sent no HTTP response")};
  if (!transfer.head_delivered) {
    // An empty body: the head still has to be seen.
    try {
      transfer.deliver_head();
    } catch (const std::exception& e) {
      return HttpExchange{transfer.head, fail(std::string("could not read the response: ") + e.what())};
    }
  }
  return HttpExchange{transfer.head, {}};
}

}  // namespace lomis
