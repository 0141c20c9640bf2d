#include "platform/gtk/gtk_uri_scheme.h"

#include <libsoup/soup.h>

#include <atomic>
#include <map>
#include <set>
#include <strings.h>
#include <utility>
#include <vector>

#include "platform/gtk/gtk_main_thread.h"

namespace lomis::platform::gtk {
namespace {

struct Route {
  SchemeHandler handler;
  ViewResolver resolve;
  const UriSchemes* owner = nullptr;
};

std::map<std::string, Route>& routes() {
  static std::map<std::string, Route> table;
  return table;
}

std::set<std::string>& schemes_known_to_webkit() {
  static std::set<std::string> schemes;
  return schemes;
}

HeaderList request_headers(WebKitURISchemeRequest* request) {
  HeaderList headers;
  SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
  if (soup_headers == nullptr) return headers;
  soup_message_headers_foreach(
      soup_headers,
      [](const char* name, const char* value, gpointer list) {
        static_cast<HeaderList*>(list)->emplace_back(name, value);
      },
      &headers);
  return headers;
}

// The whole body, read in large blocks straight into the vector. A body that cannot be read
// to its end is an error: a truncated one must never pass for the whole.
Result<std::vector<uint8_t>> request_body(WebKitURISchemeRequest* request) {
  std::vector<uint8_t> body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  constexpr size_t kBlock = 1 << 20;
  GError* error = nullptr;
  while (true) {
    size_t filled = body.size();
    body.resize(filled + kBlock);
    gsize read = 0;
    gboolean ok = g_input_stream_read_all(stream, body.data() + filled, kBlock, &read, nullptr, &error);
    body.resize(filled + read);
    if (!ok || read < kBlock) break;
  }
  g_object_unref(stream);
  if (error != nullptr) {
    std::string message = std::string("cannot read the request body: ") + error->message;
    g_error_free(error);
    return fail(message);
  }
  return body;
}

void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// "text/plain; charset=utf-8" -> "text/plain": the response's type is the bare media type;
// the full value still travels in the header list.
std::string media_type(const std::string& content_type) {
  std::string type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  return type;
}

void delete_body(gpointer body) { delete static_cast<std::vector<uint8_t>*>(body); }

void finish(WebKitURISchemeRequest* request, SchemeResponse response) {
  // The body moves into the stream's bytes; it is not copied again on this side.
  auto* body = new std::vector<uint8_t>(std::move(response.body));
  auto length = static_cast<gint64>(body->size());
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), delete_body, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  auto status = static_cast<guint>(response.status);
  webkit_uri_scheme_response_set_status(answer, status, soup_status_get_phrase(status));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    // WebKit takes the document's type from here, not from the header list.
    if (strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(answer, media_type(value).c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
}

// The way back to one request. The responder may be called, or destroyed uncalled, on any
// thread; the request itself is touched only on the main thread.
class PendingAnswer {
 public:
  PendingAnswer(WebKitURISchemeRequest* request, std::weak_ptr<WebViewLife> life)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), life_(std::move(life)) {}

  ~PendingAnswer() {
    WebKitURISchemeRequest* request = request_.exchange(nullptr);
    if (request == nullptr) return;
    // Never answered: the page's fetch must stay pending while its web view lives.
    run_on_main([request, life = life_] {
      if (std::shared_ptr<WebViewLife> view = life.lock()) {
        view->keep_unanswered(request);
      } else {
        g_object_unref(request);
      }
    });
  }

  void send(SchemeResponse response) {
    WebKitURISchemeRequest* request = request_.exchange(nullptr);
    if (request == nullptr) return;
    run_on_main([request, life = life_, response = std::move(response)]() mutable {
      if (life.lock() != nullptr) finish(request, std::move(response));
      g_object_unref(request);
    });
  }

 private:
  std::atomic<WebKitURISchemeRequest*> request_;
  std::weak_ptr<WebViewLife> life_;
};

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  auto route = routes().find(webkit_uri_scheme_request_get_scheme(request));
  if (route == routes().end() || !route->second.handler) {
    finish_with_error(request, "no handler for this scheme");
    return;
  }
  Result<std::vector<uint8_t>> body = request_body(request);
  if (!body) {
    finish_with_error(request, body.error().message);
    return;
  }
  RequestingView from = route->second.resolve(webkit_uri_scheme_request_get_web_view(request));
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SchemeRequest incoming{
      .webview_label = from.label,
      .method = method != nullptr ? method : "GET",
      .url = webkit_uri_scheme_request_get_uri(request),
      .headers = request_headers(request),
      .body = std::move(*body),
  };
  auto answer = std::make_shared<PendingAnswer>(request, std::move(from.life));
  // A copy: the handler may register the scheme again while it runs.
  SchemeHandler handler = route->second.handler;
  handler(std::move(incoming), [answer](SchemeResponse response) { answer->send(std::move(response)); });
}

void register_with_webkit(const std::string& scheme) {
  if (!schemes_known_to_webkit().insert(scheme).second) return;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, nullptr, nullptr);
  // Pages on https (and http) origins fetch these schemes with custom headers.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace

UriSchemes::~UriSchemes() {
  std::erase_if(routes(), [this](const auto& entry) { return entry.second.owner == this; });
}

void UriSchemes::set(const std::string& scheme, SchemeHandler handler) {
  routes()[scheme] = Route{.handler = std::move(handler), .resolve = resolve_, .owner = this};
  if (attached_) register_with_webkit(scheme);
}

void UriSchemes::attach() {
  attached_ = true;
  for (const auto& [scheme, route] : routes()) {
    if (route.owner == this) register_with_webkit(scheme);
  }
}

}  // namespace lomis::platform::gtk
