// What a page reaches through its web view: custom schemes answered later from other
// threads, window.ipc.postMessage, and script evaluated from other threads.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <strings.h>
#include <thread>
#include <vector>

#include "gtk_backend_fixture.h"

namespace lomis::testing {
namespace {

using nlohmann::json;
using platform::HeaderList;
using platform::SchemeRequest;
using platform::SchemeResponder;
using platform::SchemeResponse;
using platform::ScriptMessage;

// Header names compare without regard to case, so Content-Type matches content-type; the first
// match wins and nullopt means absent.
std::optional<std::string> header(const HeaderList& headers, const std::string& name) {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return std::nullopt;
}

// What the bridge puts on every answer so that a page of another origin may read it.
HeaderList with_cors(HeaderList headers) {
  // Allows any origin and exposes Shell-Response, which a cross-origin page could not otherwise
  // read through response.headers.
  headers.emplace_back("Access-Control-Allow-Origin", "*");
  headers.emplace_back("Access-Control-Expose-Headers", "Shell-Response");
  return headers;
}

// A scheme handler that answers a preflight at once, as the bridge does, and hands every
// other request to `on_request` together with its responder. (WebKitGTK 2.50 sends no
// preflight to a custom scheme, but enforces the CORS headers of the answer.)
class RecordingScheme {
 public:
  using OnRequest = std::function<void(const SchemeRequest&, SchemeResponder)>;
  explicit RecordingScheme(OnRequest on_request) : on_request_(std::move(on_request)) {}

  // The handler captures this, so the RecordingScheme must outlive every call made through it.
  platform::SchemeHandler handler() {
    return [this](SchemeRequest request, SchemeResponder respond) {
      // A preflight is answered at once and not recorded, so requests() holds only real calls.
      if (request.method == "OPTIONS") {
        respond(SchemeResponse{200, with_cors({{"Access-Control-Allow-Headers", "*"}}), {}});
        return;
      }
      {
        // requests() copies the list under the same mutex, so recording and reading never overlap.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      // The responder is moved on; the handler keeps no way to answer afterwards.
      on_request_(request, std::move(respond));
    };
  }

  // A copy taken under the lock, not a reference to the live list.
  std::vector<SchemeRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  OnRequest on_request_;
  // mutable so that the const requests() can lock it.
  mutable std::mutex mutex_;
  std::vector<SchemeRequest> requests_;
};

// Answers each request from a thread of its own, as the bridge's workers do.
class WorkerAnswers {
 public:
  // Each answer gets its own thread that waits 20 ms before responding, so every answer comes from
  // off the handler's thread after the handler has returned.
  void answer_later(SchemeResponder respond, SchemeResponse response) {
    threads_.emplace_back([respond = std::move(respond), response = std::move(response)]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      respond(std::move(response));
    });
  }

 private:
  // Destroying WorkerAnswers joins every thread, so all answers have been given once it leaves
  // scope.
  std::vector<std::jthread> threads_;
};

// Parses without throwing; text that is not JSON is recorded as a failure and gives a discarded
// value.
json evaluate_json(WebKitWebView* view, const std::string& script) {
  std::string text = evaluate(view, script);
  json value = json::parse(text, nullptr, false);
  EXPECT_FALSE(value.is_discarded()) << text;
  return value;
}

// The page's side of one call: a cross-origin POST with the bridge's headers.
constexpr const char* kPostEmit = R"JS(
  const response = await fetch('ipc://localhost/plugin%3Aevent%7Cemit', {
    method: 'POST',
    headers: {
      'Content-Type': 'application/json',
      'Shell-Callback': '3405691582',
      'Shell-Error': '17',
      'Shell-Invoke-Key': 'key-0123',
      'X-Page-Header': 'page value',
    },
    body: JSON.stringify({ event: 'ready', payload: { text: 'héllo' } }),
  });
  return {
    status: response.status,
    shellResponse: response.headers.get('Shell-Response'),
    contentType: response.headers.get('Content-Type'),
    body: await response.text(),
  };
)JS";

// Three answers, each given 20 ms later from a worker thread, must reach the page intact: status,
// the exposed Shell-Response header, content type and body, including a non-ASCII body and an
// empty one.
TEST_F(GtkBackendTest, PagePostToIpcSchemeReachesTheHandlerAndGetsTheAnswerGivenFromAnotherThread) {
  struct Case {
    SchemeResponse answer;
    int status;
    json shell_response;
    std::string content_type;
    std::string body;
  };
  auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
  std::vector<Case> cases = {
      {{200, with_cors({{"Shell-Response", "ok"}, {"Content-Type", "application/json"}}), bytes(R"({"done":true})")},
       200, "ok", "application/json", R"({"done":true})"},
      {{500, with_cors({{"Content-Type", "text/plain; charset=utf-8"}}), bytes("missing Shell-Callback header ✓")},
       500, nullptr, "text/plain; charset=utf-8", "missing Shell-Callback header ✓"},
      {{200, with_cors({{"Shell-Response", "error"}, {"Content-Type", "application/json"}}), {}},
       200, "error", "application/json", ""},
  };
  WorkerAnswers workers;
  size_t next_case = 0;
  // The handler picks its answer by next_case, which the loop advances only after the page has
  // read the previous answer, so requests and answers pair up in order.
  RecordingScheme ipc([&](const SchemeRequest&, SchemeResponder respond) {
    workers.answer_later(std::move(respond), cases[next_case].answer);
  });
  platform_->register_uri_scheme("ipc", ipc.handler());

  run_script(*platform_, [&] {
    ASSERT_TRUE(platform_->create_window(window_options("bridge", "/plain", "plain")));
    GtkWindow* window = wait_for_loaded_window("plain");
    ASSERT_NE(window, nullptr);
    for (next_case = 0; next_case < cases.size(); ++next_case) {
      const Case& c = cases[next_case];
      SCOPED_TRACE("answer " + std::to_string(next_case));
      json seen = evaluate_json(web_view_of(window), kPostEmit);
      EXPECT_EQ(seen["status"], c.status);
      // A json null matches response.headers.get returning null for the 500 case, which sends no
      // Shell-Response.
      EXPECT_EQ(seen["shellResponse"], c.shell_response);
      EXPECT_EQ(seen["contentType"], c.content_type);
      EXPECT_EQ(seen["body"], c.body);
    }
  });

  std::vector<SchemeRequest> requests = ipc.requests();
  ASSERT_EQ(requests.size(), cases.size());
  // Only the first request's details are checked; all three come from the same script.
  const SchemeRequest& request = requests.front();
  EXPECT_EQ(request.webview_label, "bridge");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "ipc://localhost/plugin%3Aevent%7Cemit");
  EXPECT_EQ(header(request.headers, "Content-Type"), "application/json");
  EXPECT_EQ(header(request.headers, "Shell-Callback"), "3405691582");
  EXPECT_EQ(header(request.headers, "Shell-Error"), "17");
  EXPECT_EQ(header(request.headers, "Shell-Invoke-Key"), "key-0123");
  EXPECT_EQ(header(request.headers, "X-Page-Header"), "page value");
  EXPECT_EQ(header(request.headers, "Origin"), "http://127.0.0.1:" + std::to_string(server_->port()));
  // JSON.stringify drops the spaces of the page's literal and sends é as UTF-8 bytes.
  EXPECT_EQ(std::string(request.body.begin(), request.body.end()),
            R"({"event":"ready","payload":{"text":"héllo"}})");
}

// The page computes the same formula with Math.imul; the largest product, about 16.8 million times
// 13, stays below 2^31, so both sides agree. Index 300, seed 7: 2100 + 1 = 2101, masked to 53.
uint8_t pattern_byte(size_t index, unsigned seed) { return static_cast<uint8_t>((index * seed + index / 251) & 0xff); }

TEST_F(GtkBackendTest, SixteenMegabyteBinaryBodiesTravelIntactBothWays) {
  // 16 MiB plus 3 bytes, an odd size, so the body is not a whole number of any power-of-two
  // buffer.
  constexpr size_t kSize = 16 * 1024 * 1024 + 3;
  WorkerAnswers workers;
  bool request_intact = false;
  RecordingScheme ipc([&](const SchemeRequest& request, SchemeResponder respond) {
    request_intact = request.body.size() == kSize;
    // Stops at the first wrong byte; a wrong size leaves request_intact false without any
    // comparison.
    for (size_t i = 0; request_intact && i < kSize; ++i) request_intact = request.body[i] == pattern_byte(i, 7);
    std::vector<uint8_t> body(kSize);
    for (size_t i = 0; i < kSize; ++i) body[i] = pattern_byte(i, 13);
    workers.answer_later(std::move(respond),
                         {200, with_cors({{"Content-Type", "application/octet-stream"}}), std::move(body)});
  });
  platform_->register_uri_scheme("ipc", ipc.handler());

  const std::string script = R"JS(
    const size = )JS" + std::to_string(kSize) + R"JS(;
    const pattern = (i, seed) => (Math.imul(i, seed) + Math.floor(i / 251)) & 0xff;
    const sent = new Uint8Array(size);
    for (let i = 0; i < size; ++i) sent[i] = pattern(i, 7);
    const started = performance.now();
    const response = await fetch('ipc://localhost/bytes', {
      method: 'POST',
      headers: { 'Content-Type': 'application/octet-stream', 'Shell-Callback': '1', 'Shell-Error': '2' },
      body: sent.buffer,
    });
    const received = new Uint8Array(await response.arrayBuffer());
    const elapsed = performance.now() - started;
    let firstWrong = -1;
    for (let i = 0; i < received.length; ++i) {
      if (received[i] !== pattern(i, 13)) { firstWrong = i; break; }
    }
    return { length: received.length, firstWrong, elapsed };
  )JS";

  run_script(*platform_, [&] {
    ASSERT_TRUE(platform_->create_window(window_options("main", "/plain", "plain")));
    GtkWindow* window = wait_for_loaded_window("plain");
    ASSERT_NE(window, nullptr);
    json seen = evaluate_json(web_view_of(window), script);
    EXPECT_EQ(seen["length"], kSize);
    EXPECT_EQ(seen["firstWrong"], -1);
    // Both ways in a few seconds at most, even under sanitizers; per-byte work would take far longer.
    EXPECT_LT(seen["elapsed"].get<double>(), 15000.0);
    // RecordProperty stores the time in the test's report.
    RecordProperty("round_trip_ms", std::to_string(seen["elapsed"].get<double>()));
  });
  // The handler has run by now, since the page received its answer.
  EXPECT_TRUE(request_intact);
}

// A responder destroyed unused, or held and never called, leaves its fetch pending without
// blocking later calls; answers given after a reload or after the window closes must be absorbed
// while later calls still work.
TEST_F(GtkBackendTest, RequestWhoseResponderIsDroppedStaysPendingAndLateAnswersAreDropped) {
  WorkerAnswers workers;
  std::vector<SchemeResponder> kept;
  RecordingScheme ipc([&](const SchemeRequest& request, SchemeResponder respond) {
    if (request.url.ends_with("/dropped")) return;  // the responder dies here, never called
    if (request.url.ends_with("/kept")) {
      // Held in kept, this responder is neither called nor destroyed, so its fetch stays open.
      kept.push_back(std::move(respond));
      return;
    }
    workers.answer_later(std::move(respond), {200, with_cors({{"Content-Type", "text/plain"}}), {'o', 'k'}});
  });
  platform_->register_uri_scheme("ipc", ipc.handler());

  const std::string start_calls = R"JS(
    window.outcome = {};
    for (const name of ['dropped', 'kept']) {
      window.outcome[name] = 'pending';
      fetch('ipc://localhost/' + name, { method: 'POST', headers: { 'Shell-Callback': '1' }, body: 'x' })
        .then(() => { window.outcome[name] = 'resolved'; }, () => { window.outcome[name] = 'rejected'; });
    }
    return true;
  )JS";
  const std::string answered_call = R"JS(
    const response = await fetch('ipc://localhost/answered', { method: 'POST', headers: { 'Shell-Callback': '1' }, body: 'x' });
    return await response.text();
  )JS";
  // Answers a kept responder from a worker thread, then spins for 300 ms so the answer has time to
  // arrive.
  auto answer_late = [&](size_t index) {
    workers.answer_later(std::move(kept.at(index)), {200, with_cors({}), {'l', 'a', 't', 'e'}});
    spin_for(300ms);
  };

  run_script(*platform_, [&] {
    ASSERT_TRUE(platform_->create_window(window_options("main", "/plain", "plain")));
    GtkWindow* window = wait_for_loaded_window("plain");
    ASSERT_NE(window, nullptr);
    WebKitWebView* view = web_view_of(window);
    ASSERT_EQ(evaluate(view, start_calls), "true");
    // Both fetches must be recorded but only the kept one stored, since the dropped responder was
    // discarded.
    ASSERT_TRUE(wait_until([&] { return kept.size() == 1 && ipc.requests().size() == 2; }, 10s));
    // Give a settled fetch every chance to show, and prove the transport still answers.
    spin_for(1500ms);
    EXPECT_EQ(evaluate(view, answered_call), "\"ok\"");
    // Neither the destroyed responder nor the held one settled its promise.
    EXPECT_EQ(evaluate_json(view, "return window.outcome;"), json({{"dropped", "pending"}, {"kept", "pending"}}));

    // The page that asked is replaced by a reload; its answer comes afterwards.
    webkit_web_view_reload(view);
    // window.outcome is undefined only once the reloaded page runs, so the old page is gone before
    // its answer is sent.
    ASSERT_TRUE(wait_until([&] { return evaluate(view, "return typeof window.outcome;") == "\"undefined\""; }, 10s));
    // Answers the first kept request, which belongs to the replaced page.
    answer_late(0);
    EXPECT_EQ(evaluate(view, answered_call), "\"ok\"");

    // The web view goes; an answer given afterwards, from another thread, reaches nobody.
    ASSERT_EQ(evaluate(view, start_calls), "true");
    ASSERT_TRUE(wait_until([&] { return kept.size() == 2; }, 10s));
    ASSERT_TRUE(platform_->close_window("main"));
    // The window is closed first, so this answer is given after the web view is gone.
    answer_late(1);
  });
}

// window.ipc exists before init scripts run, is frozen and cannot be replaced or deleted, and only
// string messages reach the handler, each with its web view label and page URL.
TEST_F(GtkBackendTest, WindowIpcIsFrozenFirstAndPostsOnlyTextsWithLabelAndPageUrl) {
  std::vector<ScriptMessage> messages;
  platform_->set_script_message_handler([&](const ScriptMessage& message) { messages.push_back(message); });
  auto main_options = window_options("main", "/plain", "plain");
  // The init script records typeof window.ipc, which must already be object at that point.
  main_options.init_scripts = {"window.ipcTypeForInitScripts = typeof window.ipc;"};
  auto other_options = window_options("other", "/?second", "second");

  // Tries to replace, reassign, redefine and delete window.ipc and to overwrite the webkit message
  // handler, then posts six values of which only the strings must arrive.
  const std::string tamper_and_post = R"JS(
    const before = window.ipc;
    const result = { frozen: Object.isFrozen(window.ipc), keys: Object.keys(window.ipc) };
    window.ipc = { postMessage: () => {} };
    window.ipc.postMessage = () => {};
    result.redefineThrows = (() => { try { Object.defineProperty(window, 'ipc', { value: 1 }); return false; } catch (e) { return true; } })();
    result.deleted = delete window.ipc;
    result.same = window.ipc === before;
    try { window.webkit.messageHandlers.ipc.postMessage = () => {}; } catch (e) {}
    try { Object.defineProperty(window, 'webkit', { value: {} }); } catch (e) {}
    window.ipc.postMessage('first text');
    window.ipc.postMessage(42);
    window.ipc.postMessage({ text: 'object' });
    window.ipc.postMessage(null);
    window.ipc.postMessage('');
    window.ipc.postMessage('{"cmd":"last"}');
    result.initScriptsSaw = window.ipcTypeForInitScripts;
    return result;
  )JS";

  run_script(*platform_, [&] {
    ASSERT_TRUE(platform_->create_window(main_options));
    ASSERT_TRUE(platform_->create_window(other_options));
    GtkWindow* main_window = wait_for_loaded_window("plain");
    GtkWindow* other_window = wait_for_loaded_window("second");
    ASSERT_NE(main_window, nullptr);
    ASSERT_NE(other_window, nullptr);
    json seen = evaluate_json(web_view_of(main_window), tamper_and_post);
    EXPECT_EQ(seen["frozen"], true);
    EXPECT_EQ(seen["keys"], json::array({"postMessage"}));
    EXPECT_EQ(seen["redefineThrows"], true);
    EXPECT_EQ(seen["deleted"], false);
    EXPECT_EQ(seen["same"], true);
    EXPECT_EQ(seen["initScriptsSaw"], "object");
    evaluate(web_view_of(other_window), "window.ipc.postMessage('from other');");
    // Four messages are expected in all; the wait ends at four and spin_for leaves time for any
    // extra message, which the exact comparison below would catch.
    ASSERT_TRUE(wait_until([&] { return messages.size() >= 4; }, 10s));
    spin_for(200ms);
  });

  const std::string main_url = server_->url("/plain");
  const std::string other_url = server_->url("/?second");
  std::vector<std::tuple<std::string, std::string, std::string>> received;
  for (const ScriptMessage& message : messages) received.emplace_back(message.webview_label, message.frame_url, message.text);
  // Order matters: main's strings in posting order, then other's; 42, the object and null are
  // absent, and the empty string is kept.
  std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {"main", main_url, "first text"},
      {"main", main_url, ""},
      {"main", main_url, R"({"cmd":"last"})"},
      {"other", other_url, "from other"},
  };
  EXPECT_EQ(received, expected);
}

// evaluate_script called from a worker thread reaches only the page with that label, an unknown
// label reaches no page, and a throwing script does not stop the next one.
TEST_F(GtkBackendTest, ScriptEvaluatedFromAWorkerThreadRunsInTheNamedPage) {
  run_script(*platform_, [&] {
    ASSERT_TRUE(platform_->create_window(window_options("main", "/plain", "plain")));
    ASSERT_TRUE(platform_->create_window(window_options("other", "/?other", "other")));
    GtkWindow* main_window = wait_for_loaded_window("plain");
    GtkWindow* other_window = wait_for_loaded_window("other");
    ASSERT_NE(main_window, nullptr);
    ASSERT_NE(other_window, nullptr);
    std::jthread worker([&] {
      platform_->evaluate_script("main", "window.evaluated = (window.evaluated || []).concat([location.href]);");
      // No window has this label; the script must run in no page.
      platform_->evaluate_script("nobody", "window.evaluated = 'wrong page';");
      // Throws inside the page; the next call must still run.
      platform_->evaluate_script("main", "throw new Error('ignored');");
      platform_->evaluate_script("main", "window.evaluated.push('second');");
    });
    worker.join();
    std::string seen;
    ASSERT_TRUE(wait_until([&] {
      seen = evaluate(web_view_of(main_window), "return window.evaluated ?? null;");
      return seen.find("second") != std::string::npos;
    }, 10s)) << seen;
    // Exactly two entries: the page URL from the first script and the value pushed by the last.
    EXPECT_EQ(seen, json::array({server_->url("/plain"), "second"}).dump());
    EXPECT_EQ(evaluate(web_view_of(other_window), "return window.evaluated ?? null;"), "null");
  });
}

TEST_F(GtkBackendTest, ShellSchemePageShowsTheAnswerOfTheLatestHandler) {
  std::vector<SchemeRequest> requests;
  platform_->register_uri_scheme("shell", [](SchemeRequest, SchemeResponder respond) {
    respond({200, {{"Content-Type", "text/plain"}}, {'o', 'l', 'd'}});
  });
  // Registering again replaces the handler.
  platform_->register_uri_scheme("shell", [&](SchemeRequest request, SchemeResponder respond) {
    requests.push_back(request);
    std::string text = "asset not found: index.html";
    // The answer comes from a separate thread, but join makes the handler return only after it has
    // responded.
    std::jthread([respond = std::move(respond), text] {
      respond({500,
               {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "shell://localhost"}},
               std::vector<uint8_t>(text.begin(), text.end())});
    }).join();
  });
  auto options = window_options("main", "/plain", "shell page");
  options.url = "shell://localhost/";

  run_script(*platform_, [&] {
    ASSERT_TRUE(platform_->create_window(options));
    GtkWindow* window = wait_for_loaded_window("shell page");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(evaluate(web_view_of(window), "return [document.contentType, document.body.innerText.trim()];"),
              R"(["text/plain","asset not found: index.html"])");
    EXPECT_EQ(evaluate(web_view_of(window), "return location.origin;"), "\"shell://localhost\"");
  });

  // Only the second handler recorded anything: a single GET with no body from the window labelled
  // main.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].url, "shell://localhost/");
  EXPECT_EQ(requests[0].webview_label, "main");
  EXPECT_TRUE(requests[0].body.empty());
}

}  // namespace
}  // namespace lomis::testing
