/*
 * Connects the bridge to the platform. Page calls arrive either as requests on the "ipc" scheme or
 * as posted script messages. Each is parsed into an invoke request and passed to handle_invoke,
 * whose answer goes back by the channel it came in on. The "shell" scheme serves the program's
 * assets with a content type taken from the path's extension. When an asset carries script hashes,
 * the response also gets a content security policy that lists them. No handler exists until
 * attach_bridge_endpoints runs.
 */
#include "bridge/bridge_endpoints.h"

#include <map>

#include "base/url.h"
#include "bridge/call_path.h"
#include "bridge/ipc_message.h"
#include "bridge/ipc_scheme.h"

namespace lomis {

namespace {

constexpr const char* kLocalContentOrigin = "shell://localhost";

// Only an extension after the last '/' counts, and the match is case-sensitive: "/app.js" gives
// text/javascript, while "/v1.2/page" and "/APP.JS" give application/octet-stream.
std::string content_type_for(const std::string& path) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html"},        {".js", "text/javascript"}, {".mjs", "text/javascript"},
      {".css", "text/css"},          {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},     {".ico", "image/x-icon"},
      {".wasm", "application/wasm"}, {".txt", "text/plain"},
  };
  size_t dot = path.rfind('.');
  if (dot != std::string::npos && path.find('/', dot) == std::string::npos) {
    if (auto found = kTypes.find(path.substr(dot)); found != kTypes.end()) return found->second;
  }
  return "application/octet-stream";
}

void on_ipc_scheme_request(const AppHandle& app, platform::SchemeRequest request, platform::SchemeResponder respond) {
  // A method with a fixed answer is answered before any check of the web view or the body.
  if (auto answer = ipc_scheme_answer_by_method(request.method)) {
    respond(std::move(*answer));
    return;
  }
  // Each failure below answers 500, so the page's request always gets a response.
  if (request.webview_label.empty() || !app.platform().has_window(request.webview_label)) {
    respond(ipc_scheme_failure(500, "failed to acquire webview reference"));
    return;
  }
  auto invoke = parse_ipc_scheme_request(request);
  if (!invoke) {
    respond(ipc_scheme_failure(500, invoke.error().message));
    return;
  }
  // The responder is moved into the completion, which may run after this function returns.
  handle_invoke(app, request.webview_label, std::move(*invoke),
                [respond = std::move(respond)](InvokeResponse response) { respond(ipc_scheme_answer(response)); });
}

void on_script_message(const AppHandle& app, const platform::ScriptMessage& message) {
  const std::string& label = message.webview_label;
  // An unknown web view has no channel to report to, so the message is dropped.
  if (label.empty() || !app.platform().has_window(label)) return;
  auto invoke = parse_ipc_message(message.text, message.frame_url);
  if (!invoke) {
    // A malformed message is reported in the page's console instead of answered, because no
    // callback ids could be read from it.
    app.platform().evaluate_script(label, console_error_script(invoke.error().message));
    return;
  }
  // Copied out before the request is moved, and captured by value along with the label and a
  // platform pointer, because the message reference may not outlive this call.
  uint32_t callback = invoke->callback;
  uint32_t error = invoke->error;
  platform::Platform* platform = &app.platform();
  handle_invoke(app, label, std::move(*invoke), [platform, label, callback, error](InvokeResponse response) {
    platform->evaluate_script(label, ipc_message_answer_script(callback, error, response));
  });
}

}  // namespace

platform::SchemeResponse answer_local_content(const AppSettings& settings, const platform::SchemeRequest& request) {
  auto url = Url::parse(request.url);
  // An unparseable URL falls back to "/".
  std::string path = url ? url->pathname() : std::string("/");
  platform::SchemeResponse response;
  auto asset = settings.assets().lookup(path);
  if (!asset) {
    response.status = 500;
    response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", kLocalContentOrigin}};
    const std::string& text = asset.error().message;
    response.body.assign(text.begin(), text.end());
    return response;
  }
  // The lookup takes the path as it came, while the content type uses the decoded form, so
  // "/my%20app.js" still gets text/javascript.
  response.headers = {{"Content-Type", content_type_for(percent_decode_lossy(path))},
                      {"Access-Control-Allow-Origin", kLocalContentOrigin}};
  if (!asset->csp_hashes.empty()) {
    std::string policy = "script-src 'self'";
    // Hashes h1 and h2 give "script-src 'self' 'h1' 'h2'".
    for (const std::string& hash : asset->csp_hashes) policy += " '" + hash + "'";
    response.headers.emplace_back("Content-Security-Policy", policy);
  }
  response.body.assign(asset->bytes.begin(), asset->bytes.end());
  return response;
}

void attach_bridge_endpoints(const AppHandle& app) {
  platform::Platform& platform = app.platform();
  // Each handler holds its own copy of the app handle, so the handle stays usable for as long as
  // the platform keeps the handler.
  platform.register_uri_scheme("ipc", [app](platform::SchemeRequest request, platform::SchemeResponder respond) {
    on_ipc_scheme_request(app, std::move(request), std::move(respond));
  });
  platform.register_uri_scheme("shell", [app](platform::SchemeRequest request, platform::SchemeResponder respond) {
    respond(answer_local_content(app.settings(), request));
  });
  platform.set_script_message_handler([app](const platform::ScriptMessage& message) { on_script_message(app, message); });
}

}  // namespace lomis
