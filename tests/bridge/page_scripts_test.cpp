// The bridge's page scripts run for real under Node, in a small fake window with a fake
// fetch and a fake window.ipc.postMessage, so each case sees exactly what the page would send.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "bridge/bridge_script_texts.h"
#include "bridge/bridge_scripts.h"
#include "node_script.h"

namespace lomis {
namespace {

// The quote and backslash test JSON escaping: the script must contain the key as a JSON string,
// and every request must carry it back unchanged.
constexpr std::string_view kInvokeKey = "k3y\"with\\quotes";

// Everything a case needs: `load`, `loadAll`, `SCRIPTS`, `serve` (answers fetch),
// `requests`, `posted`, `logs`, `sleep`, `outcome`, `describe`. A case is the body of an
// async function whose return value comes back as "result".
constexpr std::string_view kHarness = R"js(
const vm = require("vm");
globalThis.window = globalThis;
globalThis.document = { title: "", documentElement: {} };

function describe(value) {
  if (value instanceof ArrayBuffer) return { ArrayBuffer: Array.from(new Uint8Array(value)) };
  if (value instanceof Uint8Array) return { Uint8Array: Array.from(value) };
  if (value instanceof Error) return { Error: value.message };
  return value === undefined ? null : value;
}

const logs = [];
for (const level of ["warn", "error", "log"]) {
  console[level] = (...args) =>
    logs.push({ level, text: args.map((a) => (typeof a === "string" ? a : JSON.stringify(describe(a)))).join(" ") });
}

let nextRandom = 100;
Object.defineProperty(globalThis, "crypto", {
  value: { getRandomValues(array) { array[0] = nextRandom++; return array; } },
  writable: true,
  configurable: true,
});

const posted = [];
globalThis.ipc = Object.freeze({ postMessage(text) { posted.push(text); } });

const requests = [];
let serve = () => new Response("null", { headers: { "Shell-Response": "ok", "Content-Type": "application/json" } });
globalThis.fetch = async (url, init) => {
  const body = init.body;
  const kind = typeof body === "string" ? "text" : body && body.constructor ? body.constructor.name : typeof body;
  const content = typeof body === "string" ? body : Array.from(new Uint8Array(body.buffer || body, body.byteOffset || 0, body.byteLength));
  requests.push({ url, method: init.method, headers: init.headers, kind, body: content });
  return serve(url, init);
};

function load(list) { for (const text of list) vm.runInThisContext(text); }
function loadAll() { load([...SCRIPTS.init, SCRIPTS.eventGroup]); }
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function outcome(promise) {
  try { return { resolved: describe(await promise) }; } catch (e) { return { rejected: describe(e) }; }
}

(async () => {
  const result = await (async () => {
)js";

// Closes the async case body and the async wrapper opened by kHarness. It prints result, logs,
// posted and requests as one JSON object. An uncaught error prints its stack to stderr and exits
// with 3, which run_case reports as a failed node run.
constexpr std::string_view kHarnessEnd = R"js(
  })();
  process.stdout.write(JSON.stringify({ result: describe(result), logs, posted, requests }));
})().catch((e) => { process.stderr.write(String((e && e.stack) || e)); process.exit(3); });
)js";

// Builds the values injected into the init scripts. Both labels are "main", and the OS name is
// whatever bridge_os_name() reports for this build. Passing true asks for the prototype-freezing
// part.
BridgeScriptValues test_values(bool frozen_prototypes = false) {
  return BridgeScriptValues{
      .invoke_key = std::string(kInvokeKey),
      .os_name = std::string(bridge_os_name()),
      .window_label = "main",
      .webview_label = "main",
      .frozen_prototypes = frozen_prototypes,
  };
}

// Parsed output of one case. `posted` holds each message given to window.ipc.postMessage, parsed
// from its text one by one, while `requests` holds the fake fetch's records as printed.
struct NodeRun {
  Json result;
  Json logs;
  std::vector<Json> posted;
  Json requests;
};

// Runs one case in a fresh Node process; a failed run fails the test with Node's output.
NodeRun run_case(std::string_view body, const BridgeScriptValues& values = test_values()) {
  // Exposed to the case as SCRIPTS. `init` is the list of init scripts, so a case can load only
  // some of them, and the core, pattern and dispatcher texts can also be loaded separately.
  const Json scripts = {
      {"init", bridge_init_scripts(values)},
      {"eventGroup", std::string(event_group_script())},
      {"core", std::string(bridge_script_texts::kCoreScript)},
      {"pattern", std::string(bridge_script_texts::kPatternScript)},
      {"dispatcher", std::string(bridge_script_texts::kDispatcherScript)},
  };
  // The program is SCRIPTS, then the harness, then the case body, then the harness end. The body
  // therefore runs inside an async function and may use await and return.
  std::string program = "const SCRIPTS = " + to_json_text(scripts) + ";\n";
  program.append(kHarness).append(body).append(kHarnessEnd);
  const node_script::Outcome outcome = node_script::run_node(program);
  // 127 is the shell's exit code for a command it could not find; popen runs node through the
  // shell.
  if (outcome.exit_status == 127) {
    ADD_FAILURE() << "node is needed for these tests and was not found on PATH";
    return {};
  }
  if (outcome.exit_status != 0) {
    ADD_FAILURE() << "node exited with " << outcome.exit_status << ":\n" << outcome.output;
    return {};
  }
  // Parsed without exceptions, so text that is not JSON becomes a discarded value and is reported
  // with Node's full output.
  const Json parsed = Json::parse(outcome.output, nullptr, false);
  if (parsed.is_discarded()) {
    ADD_FAILURE() << "node printed no JSON:\n" << outcome.output;
    return {};
  }
  NodeRun run{parsed["result"], parsed["logs"], {}, parsed["requests"]};
  // postMessage receives text, so each posted entry is parsed on its own to compare structure
  // rather than spelling.
  for (const auto& text : parsed["posted"]) run.posted.push_back(Json::parse(text.get<std::string>()));
  return run;
}

// The init list always holds four scripts: the marker first and the bridge core last. Inside the
// core the parts appear in the order pattern, dispatcher, core, event dispatch, and the freeze
// part comes before all of them, only when asked for.
TEST(PageScriptsComposition, BridgeCoreWrapsItsPartsInOrderWithTheFreezeOnlyWhenAsked) {
  namespace texts = bridge_script_texts;
  for (const bool frozen : {false, true}) {
    const auto scripts = bridge_init_scripts(test_values(frozen));
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(scripts[0], texts::kMarkerScript);
    const std::string& core = scripts[3];
    const size_t freeze = core.find(texts::kFreezePrototypeScript);
    EXPECT_EQ(freeze != std::string::npos, frozen);
    const std::vector<size_t> order = {core.find(texts::kPatternScript), core.find(texts::kDispatcherScript),
                                       core.find(texts::kCoreScript), core.find(texts::kEventDispatchScript)};
    for (size_t i = 0; i < order.size(); ++i) ASSERT_NE(order[i], std::string::npos) << "part " << i;
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    if (frozen) {
      EXPECT_LT(freeze, order.front());
    }
    // Any "__LOMIS_" text left in a script would mean a slot was not filled.
    for (const auto& script : scripts) EXPECT_EQ(script.find("__LOMIS_"), std::string::npos);
  }
  EXPECT_EQ(event_group_script(), texts::kEventGroupScript);
  EXPECT_EQ(bridge_os_name(), "linux");
}

// The values are written as JSON string literals, so the key's quote and backslash arrive escaped.
// A label that itself spells a slot name is kept verbatim, so replacement does not scan text it
// has already inserted.
TEST(PageScriptsComposition, ValuesAreJsonStringsAndAValueNamingASlotStaysAsItIs) {
  BridgeScriptValues values = test_values();
  values.os_name = "macos";
  values.window_label = "__LOMIS_WEBVIEW_LABEL__";
  values.webview_label = "w";
  const auto scripts = bridge_init_scripts(values);
  EXPECT_NE(scripts[1].find(R"("k3y\"with\\quotes")"), std::string::npos);
  EXPECT_NE(scripts[1].find(R"("macos")"), std::string::npos);
  EXPECT_NE(scripts[1].find(R"("plugin:__SHELL_CHANNEL__|fetch")"), std::string::npos);
  EXPECT_NE(scripts[2].find(R"(label: "__LOMIS_WEBVIEW_LABEL__")"), std::string::npos);
  EXPECT_NE(scripts[2].find(R"(label: "w")"), std::string::npos);
}

// Each global is attacked in three ways: assignment, defineProperty and delete. It must survive
// all three unchanged and be reported as non-writable and non-configurable.
TEST(PageScripts, GlobalsExistAndPageCodeCannotReplaceOrReconfigureThem) {
  const NodeRun run = run_case(R"js(
    loadAll();
    const internals = window.__SHELL_INTERNALS__;
    const places = {
      window: ["isShell", "__SHELL_INTERNALS__", "__internal_unstable_listeners_function_id__", "__SHELL_EVENT_PLUGIN_INTERNALS__"],
      internals: ["plugins", "metadata", "__SHELL_PATTERN__", "ipc", "postMessage", "convertFileSrc", "transformCallback",
                  "unregisterCallback", "runCallback", "callbacks", "invoke"],
    };
    const report = {};
    for (const [place, names] of Object.entries(places)) {
      const target = place === "window" ? window : internals;
      for (const name of names) {
        const original = target[name];
        target[name] = "replaced";
        let redefined = true;
        try { Object.defineProperty(target, name, { value: "replaced" }); } catch (e) { redefined = false; }
        const deleted = delete target[name];
        const d = Object.getOwnPropertyDescriptor(target, name);
        report[name] = { exists: original !== undefined, kept: target[name] === original, redefined, deleted,
                         writable: d.writable, configurable: d.configurable };
      }
    }
    return {
      report,
      isShell: window.isShell,
      pattern: internals.__SHELL_PATTERN__,
      patternFrozen: Object.isFrozen(internals.__SHELL_PATTERN__),
      ipcFrozen: Object.isFrozen(internals.ipc),
      objectPrototypeFrozen: Object.isFrozen(Object.prototype),
      pluginsIsObject: typeof internals.plugins === "object",
    };
  )js");
  ASSERT_TRUE(run.result.is_object());
  const Json locked = {{"exists", true}, {"kept", true},          {"redefined", false},
                       {"deleted", false}, {"writable", false}, {"configurable", false}};
  // 15 is the 4 window globals plus the 11 members of the bridge object listed in the case.
  ASSERT_EQ(run.result["report"].size(), 15u);
  for (const auto& [name, facts] : run.result["report"].items()) EXPECT_EQ(facts, locked) << name;
  EXPECT_EQ(run.result["isShell"], true);
  EXPECT_EQ(run.result["pattern"], Json({{"pattern", "brownfield"}}));
  EXPECT_EQ(run.result["patternFrozen"], true);
  EXPECT_EQ(run.result["ipcFrozen"], true);
  // Without the frozen-prototypes option, Object.prototype must stay writable for page code.
  EXPECT_EQ(run.result["objectPrototypeFrozen"], false);
  EXPECT_EQ(run.result["pluginsIsObject"], true);
}

// With the freeze on, invoke still resolves through the default fake fetch answer, which is JSON
// null with Shell-Response "ok".
TEST(PageScripts, FrozenPrototypesFreezeObjectPrototypeAndTheBridgeStillWorks) {
  const NodeRun run = run_case(R"js(
    loadAll();
    const answer = await outcome(window.__SHELL_INTERNALS__.invoke("ping", { a: 1 }));
    return { frozen: Object.isFrozen(Object.prototype), answer };
  )js",
                               test_values(true));
  EXPECT_EQ(run.result["frozen"], true);
  EXPECT_EQ(run.result["answer"], Json({{"resolved", nullptr}}));
}

// A bridge object created by the page before load is kept as the same object, and the bridge
// members are added onto it.
TEST(PageScripts, MarkerKeepsABridgeObjectThatAlreadyExists) {
  const NodeRun run = run_case(R"js(
    const existing = { plugins: { early: true } };
    window.__SHELL_INTERNALS__ = existing;
    loadAll();
    return { same: window.__SHELL_INTERNALS__ === existing, hasInvoke: typeof existing.invoke === "function" };
  )js");
  EXPECT_EQ(run.result, Json({{"same", true}, {"hasInvoke", true}}));
}

TEST(PageScripts, MetadataCarriesTheLabelsExactly) {
  BridgeScriptValues values = test_values();
  // The window label mixes a quote, a backslash, non-ASCII text, a raw multi-byte sequence and a
  // closing script tag. The webview label spells a slot name. Both must come back byte for byte.
  values.window_label = "window-\"7\" \\ ünïcödé \xE2\x80\xA8 </script>";
  values.webview_label = "__LOMIS_WINDOW_LABEL__";
  const NodeRun run = run_case(R"js(
    loadAll();
    return window.__SHELL_INTERNALS__.metadata;
  )js",
                               values);
  EXPECT_EQ(run.result, Json({{"currentWindow", {{"label", values.window_label}}},
                              {"currentWebview", {{"label", "__LOMIS_WINDOW_LABEL__"}}}}));
}

// The whole path is percent-encoded as a single component, so "/" becomes %2F. The scheme defaults
// to asset, and a second argument such as "ipc" picks another.
TEST(PageScripts, ConvertFileSrcEncodesThePathAsOneComponent) {
  const NodeRun run = run_case(R"js(
    loadAll();
    const convert = window.__SHELL_INTERNALS__.convertFileSrc;
    return [convert("/home/a b/c?d#e.png"), convert("plugin:event|emit", "ipc"), convert("ü")];
  )js");
  EXPECT_EQ(run.result, Json({"asset://localhost/%2Fhome%2Fa%20b%2Fc%3Fd%23e.png",
                              "ipc://localhost/plugin%3Aevent%7Cemit", "asset://localhost/%C3%BC"}));
}

// Only init[0..2] and the core are loaded, so no dispatcher exists. Three invokes wait 120 ms
// without any fetch, then go out in call order once pattern and dispatcher load, and all resolve
// to the default null.
TEST(PageScripts, CallsMadeBeforeIpcExistsWaitAndGoOutInOrder) {
  const NodeRun run = run_case(R"js(
    // The bridge core without its dispatcher: `ipc` is not there yet.
    load([SCRIPTS.init[0], SCRIPTS.init[1], SCRIPTS.init[2], SCRIPTS.core]);
    const internals = window.__SHELL_INTERNALS__;
    const calls = ["first", "second", "third"].map((cmd) => internals.invoke(cmd));
    await sleep(120);
    const sentEarly = requests.length;
    load([SCRIPTS.pattern, SCRIPTS.dispatcher]);
    await sleep(120);
    const answers = await Promise.all(calls.map(outcome));
    return { sentEarly, sent: requests.map((r) => r.url), answers };
  )js");
  EXPECT_EQ(run.result["sentEarly"], 0);
  EXPECT_EQ(run.result["sent"], Json({"ipc://localhost/first", "ipc://localhost/second", "ipc://localhost/third"}));
  EXPECT_EQ(run.result["answers"], Json::parse(R"([{"resolved":null},{"resolved":null},{"resolved":null}])"));
}

struct RequestCase {
  // Each expression is wrapped in an arrow function, so payloads are built inside the case run and
  // not in C++.
  const char* payload;  // JavaScript expression; "undefined" leaves the argument out
  const char* content_type;
  const char* kind;
  Json body;
};

// The fake crypto hands out 100, 101, 102, … and each invoke takes two ids, one for success and
// one for error. Case i therefore gets callback 100 + 2i and error 101 + 2i; for example, case 3
// gets 106 and 107.
TEST(PageScripts, CustomSchemeRequestCarriesTheEncodedPayloadAndHeaders) {
  const std::vector<RequestCase> cases = {
      {"undefined", "application/json", "text", "{}"},
      {R"({ a: 1, s: "x\"y" })", "application/json", "text", R"({"a":1,"s":"x\"y"})"},
      {"null", "application/json", "text", "null"},
      {"new Uint8Array([1, 2, 3]).buffer", "application/octet-stream", "Uint8Array", {1, 2, 3}},
      {"new Uint8Array([9, 1, 2, 3, 9]).subarray(1, 4)", "application/octet-stream", "Uint8Array", {1, 2, 3}},
      {"new Uint16Array([258])", "application/octet-stream", "Uint8Array", {2, 1}},
      {"[4, 5, 255]", "application/octet-stream", "Uint8Array", {4, 5, 255}},
      {R"({ m: new Map([["k", 1], ["n", new Map([["deep", true]])]]) })", "application/json", "text",
       R"({"m":{"k":1,"n":{"deep":true}}})"},
      {"{ u: new Uint8Array([7, 8]), b: new Uint8Array([6]).buffer }", "application/json", "text",
       R"({"u":[7,8],"b":[6]})"},
      {R"({ channel: { __SHELL_TO_IPC_KEY__() { return "__CHANNEL__:42"; } } })", "application/json", "text",
       R"({"channel":"__CHANNEL__:42"})"},
  };
  // Builds a JavaScript array of payload factories, one per case, in case order.
  std::string payloads = "[";
  for (const auto& one : cases) payloads += std::string("() => (") + one.payload + "),";
  payloads += "]";
  const NodeRun run = run_case("loadAll();\nconst payloads = " + payloads + R"js(;
    const internals = window.__SHELL_INTERNALS__;
    for (const make of payloads) {
      const payload = make();
      await (payload === undefined ? internals.invoke("plugin:event|emit") : internals.invoke("plugin:event|emit", payload));
    }
    await internals.invoke("fetch", null, { headers: { "X-Extra": 1, "content-type": "text/evil", "SHELL-CALLBACK": "9",
                                                       "shell-invoke-key": "forged" } });
    await internals.invoke("fetch", null, { headers: new Headers({ "Shell-Channel-Id": "5" }) });
    return null;
  )js");
  ASSERT_EQ(run.requests.size(), cases.size() + 2);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Json& request = run.requests[i];
    SCOPED_TRACE(cases[i].payload);
    EXPECT_EQ(request["url"], "ipc://localhost/plugin%3Aevent%7Cemit");
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["kind"], cases[i].kind);
    // JSON payloads travel as text, and binary ones as their raw bytes. Uint16Array([258]) is
    // expected as bytes 2, 1, little-endian. Typed arrays and ArrayBuffers nested in JSON become
    // plain arrays, Maps become objects, and a __SHELL_TO_IPC_KEY__ method is replaced by its
    // result.
    EXPECT_EQ(request["body"], cases[i].body);
    const uint32_t callback = 100 + 2 * static_cast<uint32_t>(i);
    EXPECT_EQ(request["headers"], Json({{"Content-Type", cases[i].content_type},
                                        {"Shell-Callback", std::to_string(callback)},
                                        {"Shell-Error", std::to_string(callback + 1)},
                                        {"Shell-Invoke-Key", kInvokeKey}}));
  }
  // The tenth extra request, i = 10, so it gets callback 120 and error 121. X-Extra's number 1
  // becomes the string "1", and the page's Content-Type, Shell-Callback and invoke-key headers are
  // overwritten, whatever their spelling.
  const Json& extra = run.requests[cases.size()]["headers"];
  EXPECT_EQ(extra, Json({{"X-Extra", "1"},
                         {"Content-Type", "application/json"},
                         {"Shell-Callback", std::to_string(100 + 2 * cases.size())},
                         {"Shell-Error", std::to_string(101 + 2 * cases.size())},
                         {"Shell-Invoke-Key", kInvokeKey}}));
  // Headers passed as a Headers instance reach the request under the lowercase name the Headers
  // object stores.
  EXPECT_EQ(run.requests[cases.size() + 1]["headers"]["shell-channel-id"], "5");
  EXPECT_TRUE(run.posted.empty());
}

struct AnswerCase {
  const char* response;  // JavaScript expression building the Response
  Json outcome;
};

// The Shell-Response header decides the outcome: "ok" resolves and "error" rejects. Without it, as
// in the 500 and 405 answers, the call rejects with the body text. Content-Type picks how the body
// is read: JSON, even when listed first among several types, ArrayBuffer for octet-stream, and
// text otherwise.
TEST(PageScripts, AnswerPicksTheCallbackByShellResponseAndReadsTheBodyByContentType) {
  const std::vector<AnswerCase> cases = {
      {R"(new Response('{"x":1}', { headers: { "Shell-Response": "ok", "Content-Type": "application/json" } }))",
       {{"resolved", {{"x", 1}}}}},
      {R"(new Response('[1]', { headers: { "Shell-Response": "ok", "Content-Type": "application/json, text/plain" } }))",
       {{"resolved", {1}}}},
      {R"(new Response(new Uint8Array([1, 2]), { headers: { "Shell-Response": "ok", "Content-Type": "application/octet-stream" } }))",
       {{"resolved", {{"ArrayBuffer", {1, 2}}}}}},
      {R"(new Response("hello", { headers: { "Shell-Response": "ok", "Content-Type": "text/plain" } }))",
       {{"resolved", "hello"}}},
      {R"(new Response('"Command plugin:dialog|message not allowed by ACL"', { headers: { "Shell-Response": "error", "Content-Type": "application/json" } }))",
       {{"rejected", "Command plugin:dialog|message not allowed by ACL"}}},
      {R"(new Response("missing Shell-Callback header", { status: 500, headers: { "Content-Type": "text/plain" } }))",
       {{"rejected", "missing Shell-Callback header"}}},
      {R"(new Response("only POST and OPTIONS are allowed", { status: 405, headers: { "Content-Type": "text/plain" } }))",
       {{"rejected", "only POST and OPTIONS are allowed"}}},
  };
  std::string responses = "[";
  for (const auto& one : cases) responses += std::string("() => ") + one.response + ",";
  responses += "]";
  const NodeRun run = run_case("loadAll();\nconst responses = " + responses + R"js(;
    const internals = window.__SHELL_INTERNALS__;
    const outcomes = [];
    for (const make of responses) {
      serve = make;
      outcomes.push(await outcome(internals.invoke("cmd", {})));
    }
    return { outcomes, leftCallbacks: internals.callbacks.size };
  )js");
  ASSERT_EQ(run.result["outcomes"].size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(run.result["outcomes"][i], cases[i].outcome) << cases[i].response;
  // Zero left means both ids of every call are dropped from the registry once its answer is read,
  // whichever way it went.
  EXPECT_EQ(run.result["leftCallbacks"], 0);
  EXPECT_TRUE(run.posted.empty());
}

// A body that fails to parse as JSON rejects the call. Only one request is made and nothing is
// posted, so a bad answer never triggers the fallback transport.
TEST(PageScripts, UnreadableAnswerRejectsTheCallWithoutSendingItAgain) {
  const NodeRun run = run_case(R"js(
    loadAll();
    serve = () => new Response("{not json", { headers: { "Shell-Response": "ok", "Content-Type": "application/json" } });
    const answer = await outcome(window.__SHELL_INTERNALS__.invoke("run_once"));
    return { rejected: "rejected" in answer, leftCallbacks: window.__SHELL_INTERNALS__.callbacks.size };
  )js");
  EXPECT_EQ(run.result, Json({{"rejected", true}, {"leftCallbacks", 0}}));
  EXPECT_EQ(run.requests.size(), 1u);
  EXPECT_TRUE(run.posted.empty());
}

// The first rejected fetch logs one warning and resends that call over postMessage. Every later
// call skips fetch, so exactly one request appears. Posted messages keep the key order cmd,
// callback, error, options, payload, key, and carry customProtocolIpcBlocked: true.
TEST(PageScripts, FailedCustomSchemeSwitchesToTheMessageTransportForGood) {
  const NodeRun run = run_case(R"js(
    loadAll();
    serve = () => Promise.reject(new TypeError("scheme blocked"));
    const internals = window.__SHELL_INTERNALS__;
    const first = internals.invoke("plugin:app|version", { u: new Uint8Array([1, 2]), m: new Map([["k", "v"]]) },
                                   { headers: { "X-Extra": "1" } });
    await sleep(20);
    const second = internals.invoke("save", new Uint16Array([258]).buffer);
    const third = internals.invoke("plain");
    const keyOrder = Object.keys(JSON.parse(posted[0]));
    internals.runCallback(JSON.parse(posted[0]).callback, "1.2.3");
    internals.runCallback(JSON.parse(posted[1]).error, "refused");
    return { keyOrder, first: await outcome(first), second: await outcome(second) };
  )js");
  ASSERT_EQ(run.requests.size(), 1u);
  ASSERT_EQ(run.logs.size(), 1u);
  EXPECT_EQ(run.logs[0]["level"], "warn");
  const std::string warning = run.logs[0]["text"];
  EXPECT_NE(warning.find("custom-scheme transport failed"), std::string::npos) << warning;
  EXPECT_NE(warning.find("message transport is used from now on"), std::string::npos) << warning;
  EXPECT_NE(warning.find("scheme blocked"), std::string::npos) << warning;
  ASSERT_EQ(run.posted.size(), 3u);
  EXPECT_EQ(run.posted[0], Json::parse(R"({"cmd":"plugin:app|version","callback":100,"error":101,
      "options":{"headers":{"X-Extra":"1"},"customProtocolIpcBlocked":true},
      "payload":{"u":[1,2],"m":{"k":"v"}},"__SHELL_INVOKE_KEY__":"k3y\"with\\quotes"})"));
  EXPECT_EQ(run.posted[1], Json::parse(R"({"cmd":"save","callback":102,"error":103,
      "options":{"customProtocolIpcBlocked":true},"payload":[2,1],"__SHELL_INVOKE_KEY__":"k3y\"with\\quotes"})"));
  // A call made with no payload is posted with an empty object as its payload.
  EXPECT_EQ(run.posted[2]["payload"], Json::object());
  EXPECT_EQ(run.result["keyOrder"], Json({"cmd", "callback", "error", "options", "payload", "__SHELL_INVOKE_KEY__"}));
  EXPECT_EQ(run.result["first"], Json({{"resolved", "1.2.3"}}));
  EXPECT_EQ(run.result["second"], Json({{"rejected", "refused"}}));
}

// A cyclic payload cannot be encoded, and with fetch failing and window.ipc removed there is no
// transport at all. Both calls must reject instead of staying pending, and neither may leave
// callback ids behind.
TEST(PageScripts, CallsThatCannotBeSentRejectInsteadOfHanging) {
  const NodeRun run = run_case(R"js(
    loadAll();
    const internals = window.__SHELL_INTERNALS__;
    const cyclic = {};
    cyclic.self = cyclic;
    const unencodable = await outcome(internals.invoke("cmd", cyclic));
    serve = () => Promise.reject(new TypeError("scheme blocked"));
    Object.defineProperty(window, "ipc", { value: undefined });
    const noMessageChannel = await outcome(internals.invoke("cmd"));
    return { unencodable: "rejected" in unencodable, noMessageChannel: "rejected" in noMessageChannel,
             leftCallbacks: internals.callbacks.size };
  )js");
  EXPECT_EQ(run.result, Json({{"unencodable", true}, {"noMessageChannel", true}, {"leftCallbacks", 0}}));
}

// A once callback is removed after its first run, so its second run warns with id 100. A string id
// such as "101" still finds the kept callback. After unregistering, 101 warns too, as does the
// never-registered 4242: three warnings in all.
TEST(PageScripts, CallbackRegistryRunsOnceOnlyEntriesOnceAndWarnsForMissingIds) {
  const NodeRun run = run_case(R"js(
    loadAll();
    const internals = window.__SHELL_INTERNALS__;
    const seen = [];
    const once = internals.transformCallback((data) => seen.push(["once", data]), true);
    const kept = internals.transformCallback((data) => seen.push(["kept", data]));
    internals.runCallback(once, 1);
    internals.runCallback(once, 2);
    internals.runCallback(kept, 3);
    internals.runCallback(String(kept), 4);
    const keptStillThere = internals.callbacks.has(kept);
    internals.unregisterCallback(kept);
    internals.runCallback(kept, 5);
    internals.runCallback(4242, 6);
    return { seen, keptStillThere, ids: [once, kept] };
  )js");
  EXPECT_EQ(run.result["seen"], Json::parse(R"([["once",1],["kept",3],["kept",4]])"));
  EXPECT_EQ(run.result["keptStillThere"], true);
  EXPECT_EQ(run.result["ids"], Json({100, 101}));
  ASSERT_EQ(run.logs.size(), 3u);
  for (const auto& [log, id] : std::vector<std::pair<Json, std::string>>{
           {run.logs[0], "100"}, {run.logs[1], "101"}, {run.logs[2], "4242"}}) {
    EXPECT_EQ(log["level"], "warn");
    const std::string text = log["text"];
    // Each warning names the id followed by a period, so " 100." checks that the right id is
    // reported.
    EXPECT_NE(text.find(" " + id + "."), std::string::npos) << text;
    EXPECT_NE(text.find("page was reloaded while a native operation was still running"), std::string::npos) << text;
  }
}

// The first dispatch runs before any listener store exists and does nothing. Listed ids are looked
// up only under the event's own name, so 4, which belongs to "other", and the absent 9 are
// skipped. Handler 3 throws, one error is logged, and dispatch goes on to 1 and 2. Each record
// gets the listener's id added.
TEST(PageScripts, EventDispatchCallsTheListedHandlersOfThatEventWithTheirId) {
  const NodeRun run = run_case(R"js(
    loadAll();
    const internals = window.__SHELL_INTERNALS__;
    const seen = [];
    const handler = (name) => internals.transformCallback((record) => seen.push([name, record]));
    const dispatch = window.__internal_unstable_listeners_function_id__;
    dispatch({ event: "tick", payload: 1 }, [1]);  // no listener store yet
    window.__internal_unstable_listeners_object_id__ = {
      tick: { 1: { target: { kind: "Any" }, handlerId: handler("a") },
              2: { target: { kind: "Window", label: "main" }, handlerId: handler("b") },
              3: { target: { kind: "Any" }, handlerId: internals.transformCallback(() => { throw new Error("boom"); }) } },
      other: { 4: { target: { kind: "Any" }, handlerId: handler("c") } },
    };
    dispatch({ event: "tick", payload: { n: 1 } }, [2, 4, 9]);
    dispatch({ event: "tick", payload: { n: 2 } }, [3, 1, 2]);
    dispatch({ event: "unknown", payload: null }, [1]);
    return seen;
  )js");
  EXPECT_EQ(run.result, Json::parse(R"([
      ["b", {"event":"tick","payload":{"n":1},"id":2}],
      ["a", {"event":"tick","payload":{"n":2},"id":1}],
      ["b", {"event":"tick","payload":{"n":2},"id":2}]])"));
  ASSERT_EQ(run.logs.size(), 1u);
  EXPECT_EQ(run.logs[0]["level"], "error");
}

// Only listener 1 of "tick" loses both its entry and its callback. An unknown listener id or event
// name is ignored without any log.
TEST(PageScripts, UnregisterListenerDropsTheHandlerOfThatListenerOnly) {
  const NodeRun run = run_case(R"js(
    loadAll();
    const internals = window.__SHELL_INTERNALS__;
    const first = internals.transformCallback(() => {});
    const second = internals.transformCallback(() => {});
    window.__internal_unstable_listeners_object_id__ = {
      tick: { 1: { target: { kind: "Any" }, handlerId: first }, 2: { target: { kind: "Any" }, handlerId: second } },
    };
    const unregister = window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener;
    unregister("tick", 1);
    unregister("tick", 77);
    unregister("never", 1);
    return { first: internals.callbacks.has(first), second: internals.callbacks.has(second),
             entries: Object.keys(window.__internal_unstable_listeners_object_id__.tick) };
  )js");
  EXPECT_EQ(run.result, Json({{"first", false}, {"second", true}, {"entries", {"2"}}}));
  EXPECT_TRUE(run.logs.empty());
}

// The pattern is replaced before the dispatcher loads. An unrecognized pattern name makes ipc log
// a console error naming it and send nothing over either transport.
TEST(PageScripts, UnknownPatternWritesAConsoleErrorAndSendsNothing) {
  const NodeRun run = run_case(R"js(
    load([SCRIPTS.init[0], SCRIPTS.init[1], SCRIPTS.init[2]]);
    Object.defineProperty(window.__SHELL_INTERNALS__, "__SHELL_PATTERN__", { value: { pattern: "isolation" } });
    load([SCRIPTS.dispatcher]);
    window.__SHELL_INTERNALS__.ipc({ cmd: "x", callback: 1, error: 2, payload: {} });
    await sleep(10);
    return null;
  )js");
  EXPECT_TRUE(run.requests.empty());
  EXPECT_TRUE(run.posted.empty());
  ASSERT_EQ(run.logs.size(), 1u);
  EXPECT_EQ(run.logs[0]["level"], "error");
  EXPECT_NE(run.logs[0]["text"].get<std::string>().find("isolation"), std::string::npos);
}

}  // namespace
}  // namespace lomis
