// Page bridge benchmark. In one real web view and one run it times
//   (a) the round trip of a small JSON command through invoke,
//   (b) 1 MB and 16 MB payloads, raw bytes and JSON, sent and answered back through invoke,
//   (c) 1,000 calls in flight at once,
// each against the same traffic as bare fetches to a custom scheme whose handler answers
// at once with no bridge logic. Rounds alternate between the two so that the machine's
// noise falls on both alike; the figures are medians.

#include <strings.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "bridge_app.h"
#include "gtk_test_support.h"
#include "loopback_http_server.h"
#include "app/window_factory.h"

using namespace lomis;
using namespace lomis::testing;
using nlohmann::json;

namespace {

// The loopback server returns this page for every request it gets, whatever the path, so the
// bridge app's start address always loads it.
constexpr const char* kPage = "<!doctype html><html><head><title>Bench</title></head><body></body></html>";

// The baseline: a handler that answers every request with its own body.
void register_bare_scheme(platform::Platform& platform) {
  platform.register_uri_scheme("bench", [](platform::SchemeRequest request, platform::SchemeResponder respond) {
    platform::SchemeResponse response;
    response.headers = {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Headers", "*"}};
    // Any request other than POST, such as a preflight, gets only the headers and an empty body.
    if (request.method == "POST") {
      std::string type = "application/octet-stream";
      // The header name is matched without regard to case, the last match wins, and a request with
      // no Content-Type is answered as octet-stream.
      for (const auto& [name, value] : request.headers) {
        if (strcasecmp(name.c_str(), "content-type") == 0) type = value;
      }
      response.headers.emplace_back("Content-Type", type);
      // The answer's body is the request's own body, so a 16 MB payload comes back as 16 MB and
      // the harness's size check passes for the baseline too.
      response.body = std::move(request.body);
    }
    respond(std::move(response));
  });
}

// Runs in the page; each function returns the median milliseconds of one operation.
constexpr const char* kHarness = R"JS(
window.bench = (() => {
  const S = window.__SHELL_INTERNALS__;
  const median = (values) => { const v = values.slice().sort((a, b) => a - b); return v[Math.floor(v.length / 2)]; };
  const bare = (body, type) => fetch('bench://localhost/echo', { method: 'POST', body, headers: { 'Content-Type': type } })
      .then((r) => (type === 'application/json' ? r.json() : r.arrayBuffer()));
  // The page's clock is coarse (1 ms), so short operations are timed in batches.
  const time = async (fn, batch) => {
    const t = performance.now();
    for (let i = 0; i < batch; i++) await fn();
    return (performance.now() - t) / batch;
  };
  const payloads = {};
  const payload = (kind, size) => {
    const key = kind + size;
    if (!payloads[key]) {
      if (kind === 'bytes') {
        const b = new Uint8Array(size); for (let i = 0; i < size; i++) b[i] = i & 255; payloads[key] = b;
      } else {
        payloads[key] = { data: 'x'.repeat(size - 11) };  // {"data":"…"} is `size` bytes of JSON
      }
    }
    return payloads[key];
  };
  const check = (kind, size, answer) => {
    const got = kind === 'bytes' ? answer.byteLength : JSON.stringify(answer).length;
    if (got !== size) throw new Error('answer of ' + got + ' bytes for ' + size);
  };
  return {
    // Rounds of `bridgeOp` and `bareOp`, taking turns at going first; medians of each.
    async compare(rounds, bridgeOp, bareOp, batch = 1) {
      const bridge = [], baseline = [];
      for (let i = 0; i < rounds; i++) {
        if (i % 2 === 0) { bridge.push(await time(bridgeOp, batch)); baseline.push(await time(bareOp, batch)); }
        else { baseline.push(await time(bareOp, batch)); bridge.push(await time(bridgeOp, batch)); }
      }
      return { bridge: median(bridge), baseline: median(baseline) };
    },
    small(rounds) {
      const args = { id: 7, name: 'small' };
      const text = JSON.stringify(args);
      return this.compare(rounds, () => S.invoke('test_echo', args), () => bare(text, 'application/json'), 50);
    },
    payload(kind, size, rounds) {
      const p = payload(kind, size);
      const text = kind === 'bytes' ? null : JSON.stringify(p);
      return this.compare(rounds,
        async () => check(kind, size, await S.invoke('test_echo', p)),
        async () => check(kind, size, kind === 'bytes' ? await bare(p, 'application/octet-stream')
                                                         : await bare(text, 'application/json')));
    },
    async inFlight(count, rounds) {
      const one = async (call) => {
        const answers = await Promise.all(Array.from({ length: count }, (_, i) => call(i)));
        answers.forEach((a, i) => { if (a.i !== i) throw new Error('call ' + i + ' got ' + JSON.stringify(a)); });
      };
      return this.compare(rounds, () => one((i) => S.invoke('test_echo', { i })),
                                  () => one((i) => bare(JSON.stringify({ i }), 'application/json')));
    },
  };
})();
return true;
)JS";

// The "return await" prefix makes the script yield the promise's resolved value as text. A parse
// failure gives a discarded value rather than an exception. Anything that is not an object, such
// as an error message, ends the whole process with status 1 without touching the failures count.
json run_in_page(WebKitWebView* view, const std::string& expression) {
  std::string text = evaluate(view, "return await " + expression + ";");
  auto parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    std::fprintf(stderr, "bridge_bench: %s failed: %s\n", expression.c_str(), text.c_str());
    std::exit(1);
  }
  return parsed;
}

}  // namespace

int main() {
  auto server = LoopbackHttpServer::start([](const HttpRequest&) { return HttpResponse{200, "text/html", kPage}; });
  if (!server) return 1;
  // The app starts at the root of the loopback server, so its first page is kPage.
  auto app = BridgeApp::start((*server)->url("/"));
  if (!app) {
    std::fprintf(stderr, "bridge_bench: %s\n", app.error().message.c_str());
    return 1;
  }
  // The scheme is registered before run_script builds the window, so it exists before the
  // harness's first bare fetch.
  register_bare_scheme((*app)->platform());

  // Only setup failures inside the script are counted here; failed measurements exit through
  // run_in_page instead.
  int failures = 0;
  run_script((*app)->platform(), [&] {
    if (!build_window((*app)->app(), "main", PageAddress::default_address(), false)) {
      failures++;
      return;
    }
    WebKitWebView* view = nullptr;
    // This waits for an application window whose web view has finished loading. The check below
    // catches a view that never appeared.
    wait_until([&] {
      view = web_view_of(find_toplevel_of_type(GTK_TYPE_APPLICATION_WINDOW));
      return view != nullptr && !webkit_web_view_is_loading(view);
    });
    // The harness script ends with "return true", so any other text means it threw or never ran.
    if (view == nullptr || evaluate(view, kHarness) != "true") {
      failures++;
      return;
    }
    // Five rounds are run and their result discarded, so the one-time costs of the first calls on
    // both paths fall outside the measured rounds.
    run_in_page(view, "window.bench.small(5)");  // warm-up

    std::printf("page bridge benchmark (medians; baseline: bare custom-scheme fetch to a handler that echoes)\n");
    // Forty rounds, each timing a batch of 50 calls per side; the result is the median per-call
    // time in ms.
    json small = run_in_page(view, "window.bench.small(40)");
    // Above 1 means the bridge is slower. For example, bridge 0.250 ms against baseline 0.200 ms
    // gives 1.25, exactly at the goal.
    double latency_ratio = small["bridge"].get<double>() / small["baseline"].get<double>();
    std::printf("  small JSON command round trip: bridge %.3f ms, baseline %.3f ms, ratio %.2f (goal <= 1.25)\n",
                small["bridge"].get<double>(), small["baseline"].get<double>(), latency_ratio);

    struct Case {
      const char* kind;
      int megabytes;
      int rounds;
    };
    // The 16 MB cases get 7 rounds instead of 30. For json cases the harness sizes the string so
    // the serialized object is exactly `size` bytes.
    for (Case c : {Case{"bytes", 1, 30}, Case{"bytes", 16, 7}, Case{"json", 1, 30}, Case{"json", 16, 7}}) {
      // For example, 16 gives 16 * 1024 * 1024 = 16,777,216 bytes, well inside int.
      int size = c.megabytes * 1024 * 1024;
      // This builds a call such as window.bench.payload('bytes', 1048576, 30).
      json result = run_in_page(view, "window.bench.payload('" + std::string(c.kind) + "', " + std::to_string(size) + ", " +
                                          std::to_string(c.rounds) + ")");
      double bridge = result["bridge"].get<double>();
      double baseline = result["baseline"].get<double>();
      // Both ways: the payload is sent and the same payload answered back.
      double bridge_mb_s = 2.0 * c.megabytes / (bridge / 1000.0);
      double baseline_mb_s = 2.0 * c.megabytes / (baseline / 1000.0);
      // Below 1 means the bridge moves fewer bytes per second than the bare fetch.
      std::printf("  %2d MB %-5s payload: bridge %7.1f MB/s, baseline %7.1f MB/s, throughput ratio %.2f (goal >= 0.8)\n",
                  c.megabytes, c.kind, bridge_mb_s, baseline_mb_s, bridge_mb_s / baseline_mb_s);
    }

    // Nine rounds with a batch of 1: each round times one Promise.all of 1,000 calls, and every
    // answer must carry back its own index.
    json flight = run_in_page(view, "window.bench.inFlight(1000, 9)");
    // The rate is 1,000 calls divided by the round's seconds. For example, a median of 50 ms gives
    // 20,000 calls/s.
    double bridge_rate = 1000.0 / (flight["bridge"].get<double>() / 1000.0);
    double baseline_rate = 1000.0 / (flight["baseline"].get<double>() / 1000.0);
    std::printf("  1,000 calls in flight, each answered once: bridge %.0f calls/s, baseline %.0f fetches/s, ratio %.2f\n",
                bridge_rate, baseline_rate, bridge_rate / baseline_rate);
  });
  return failures == 0 ? 0 : 1;
}
