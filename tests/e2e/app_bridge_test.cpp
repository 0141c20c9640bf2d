// The page bridge in the real web view: calls over both transports, refusals, events,
// channels and the program's own page commands, as the hosted page sees them.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "app/window_factory.h"
#include "bridge/events.h"
#include "bridge_app.h"
#include "gtk_test_support.h"
#include "loopback_http_server.h"

namespace lomis::testing {
namespace {

using nlohmann::json;

// Served at /; its title lets tests watch the title-sync script rename the window.
constexpr const char* kTitledPage =
    "<!doctype html><html><head><title>Bridge</title></head><body>page</body></html>";
// Served at /untitled; with no title element, the window title stays empty until one is inserted.
constexpr const char* kUntitledPage = "<!doctype html><html><head></head><body>page</body></html>";
// A content-security rule that refuses the custom scheme, so the page must fall back.
constexpr const char* kRestrictedPage =
    "<!doctype html><html><head><meta http-equiv=\"Content-Security-Policy\" content=\"connect-src 'self'\">"
    "<title>Restricted</title></head><body>page</body></html>";

// Routes the three pages by exact path, and any other path gets a plain-text 404.
HttpResponse serve(const HttpRequest& request) {
  if (request.path == "/") return {200, "text/html; charset=utf-8", kTitledPage};
  if (request.path == "/untitled") return {200, "text/html; charset=utf-8", kUntitledPage};
  if (request.path == "/restricted") return {200, "text/html; charset=utf-8", kRestrictedPage};
  return {404, "text/plain", "not found"};
}

// The outcome of a promise as JSON: {"ok": value} or {"error": value}.
constexpr const char* kSettle = R"(
  window.settle = (promise) => promise.then((value) => ({ ok: value === undefined ? null : value }),
                                            (error) => ({ error: error === undefined ? null : error }));
)";

// Each test gets two loopback servers that serve the same pages on different origins, plus a
// BridgeApp pointed at the root of the first one; the second server acts only as a foreign origin.
class AppBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = LoopbackHttpServer::start(serve);
    ASSERT_TRUE(server) << server.error().message;
    server_ = std::move(*server);
    auto other = LoopbackHttpServer::start(serve);
    ASSERT_TRUE(other) << other.error().message;
    other_server_ = std::move(*other);
    auto app = BridgeApp::start(server_->url("/"));
    ASSERT_TRUE(app) << app.error().message;
    app_ = std::move(*app);
  }

  // Runs `body` inside the loop once window `label` shows `path` of the web application.
  void with_window(const std::string& path, const std::function<void(WebKitWebView*)>& body) {
    // The body runs inside run_script on the app's platform, and the returned code is expected to
    // be 0.
    int code = run_script(app_->platform(), [&] {
      // open_window returns null on any failure, so ASSERT_NE stops the body before a null view is
      // used.
      WebKitWebView* view = open_window("main", path);
      ASSERT_NE(view, nullptr);
      body(view);
    });
    EXPECT_EQ(code, 0);
  }

  WebKitWebView* open_window(const std::string& label, const std::string& path) {
    // The path is resolved against server_, so these windows always load the app's own origin.
    auto url = Url::parse(server_->url(path));
    if (!url) return nullptr;
    // Windows opened here are never the first, so they pass false and load the explicit URL.
    if (!build_window(app_->app(), label, PageAddress::explicit_url(*url), false)) return nullptr;
    return wait_for_page(label);
  }

  // The web view of window `label` once its page has loaded and run its first script.
  WebKitWebView* wait_for_page(const std::string& label) {
    WebKitWebView* view = nullptr;
    // Polls until a view labelled label exists, has finished loading and has a URI; if that never
    // happens, wait_until returns false and the method returns null.
    bool loaded = wait_until([&] {
      view = find_web_view(label);
      return view != nullptr && !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr;
    });
    if (!loaded) return nullptr;
    // window.settle must be installed in each new page, because a navigation or reload loses it.
    evaluate(view, kSettle);
    return view;
  }

  WebKitWebView* find_web_view(const std::string& label) {
    // Walks every GTK toplevel and asks each loaded view for its window label through the bridge
    // globals.
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
      // g_list_model_get_item returns a new reference, which is dropped at once while the list
      // model keeps its own.
      g_object_unref(window);
      WebKitWebView* view = web_view_of(window);
      // A skipped view is looked at again on the next poll by wait_until.
      if (view == nullptr || webkit_web_view_is_loading(view)) continue;
      // The result comes back as JSON text, so it is compared with the label encoded as a JSON
      // string, for example "main" with its quotes.
      if (evaluate(view, "return window.__SHELL_INTERNALS__ && window.__SHELL_INTERNALS__.metadata.currentWindow.label;") ==
          json(label).dump()) {
        return view;
      }
    }
    return nullptr;
  }

  static json settle(WebKitWebView* view, const std::string& expression) {
    // window.settle turns a rejection into {"error": ...}, so evaluate gets JSON text in both
    // cases instead of a thrown script error.
    std::string text = evaluate(view, "return await window.settle(" + expression + ");");
    auto parsed = json::parse(text, nullptr, false);
    // Text that is not JSON is wrapped under unparsable, so it shows up in the failure message.
    if (parsed.is_discarded()) return json{{"unparsable", text}};
    return parsed;
  }

  static json invoke(WebKitWebView* view, const std::string& command, const json& args = json::object()) {
    // The command and args are JSON-encoded into the script, so quotes or special characters in
    // them cannot break the expression.
    return settle(view, "window.__SHELL_INTERNALS__.invoke(" + json(command).dump() + ", " + args.dump() + ")");
  }

  std::unique_ptr<LoopbackHttpServer> server_;
  std::unique_ptr<LoopbackHttpServer> other_server_;
  std::unique_ptr<BridgeApp> app_;
};

TEST_F(AppBridgeTest, OwnCommandsAndTitleSyncOverTheCustomScheme) {
  with_window("/", [&](WebKitWebView* view) {
    // The title-sync script has already named the window after the document.
    EXPECT_TRUE(wait_until([&] { return app_->platform().title("main") == "Bridge"; }));
    // A successful command with no result settles as ok null, because kSettle maps undefined to
    // null.
    EXPECT_EQ(invoke(view, "set_window_title", {{"title", "Chosen"}}), (json{{"ok", nullptr}}));
    EXPECT_EQ(app_->platform().title("main"), "Chosen");

    evaluate(view, "document.title = '';");
    // An empty document title makes the window fall back to the product name.
    EXPECT_TRUE(wait_until([&] { return app_->platform().title("main") == "LOMIS"; }));
    evaluate(view, "document.title = 'Inbox (3)';");
    EXPECT_TRUE(wait_until([&] { return app_->platform().title("main") == "Inbox (3)"; }));
    // Only child-list changes are watched: editing the text node in place is not synced.
    evaluate(view, "document.querySelector('title').firstChild.data = 'In place';");
    // There is no change to wait for, so a fixed wait gives the sync script time to act if it were
    // going to.
    spin_for(300ms);
    EXPECT_EQ(app_->platform().title("main"), "Inbox (3)");

    // The titlebar colour takes channels from 0 to 255, and the result is read back from a pixel
    // of the real titlebar after a short wait for drawing.
    EXPECT_EQ(invoke(view, "set_titlebar_color", {{"r", 255}, {"g", 0}, {"b", 0}}), (json{{"ok", nullptr}}));
    spin_for(300ms);
    GtkWindow* toplevel = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view)));
    EXPECT_EQ(titlebar_pixel(toplevel), (Rgb{255, 0, 0}));
    // A missing g is rejected with a text that names both the argument and the command.
    EXPECT_EQ(invoke(view, "set_titlebar_color", {{"r", 1}, {"b", 2}}),
              (json{{"error",
                     "invalid args `g` for command `set_titlebar_color`: command set_titlebar_color missing required key g"}}));
  });
}

TEST_F(AppBridgeTest, ATitleInsertedLaterIsSyncedAtOnce) {
  with_window("/untitled", [&](WebKitWebView* view) {
    spin_for(300ms);
    EXPECT_EQ(app_->platform().title("main"), "");
    evaluate(view, "const t = document.createElement('title'); t.textContent = 'Late'; document.head.appendChild(t);");
    EXPECT_TRUE(wait_until([&] { return app_->platform().title("main") == "Late"; }));
  });
}

TEST_F(AppBridgeTest, RefusalsAndMissingGroupsRejectWithTheirTexts) {
  with_window("/", [&](WebKitWebView* view) {
    // The dialog, window and webview commands are refused by the access list, while tray has no
    // group at all and gets a different text.
    EXPECT_EQ(invoke(view, "plugin:dialog|message", {{"message", "hi"}}),
              (json{{"error", "Command plugin:dialog|message not allowed by ACL"}}));
    EXPECT_EQ(invoke(view, "plugin:window|set_title", {{"title", "x"}}),
              (json{{"error", "Command plugin:window|set_title not allowed by ACL"}}));
    EXPECT_EQ(invoke(view, "plugin:webview|print"), (json{{"error", "Command plugin:webview|print not allowed by ACL"}}));
    EXPECT_EQ(invoke(view, "plugin:tray|new"), (json{{"error", "plugin tray not found"}}));
    // Command names are matched case-sensitively, so a capital S makes the command unknown.
    EXPECT_EQ(invoke(view, "Set_window_title", {{"title", "x"}}), (json{{"error", "Command Set_window_title not found"}}));
  });
}

TEST_F(AppBridgeTest, APageOfAnotherOriginCannotCallTheOwnCommands) {
  with_window("/", [&](WebKitWebView* view) {
    EXPECT_TRUE(wait_until([&] { return app_->platform().title("main") == "Bridge"; }));
    // The same view navigates to the second server, whose page has a different origin from the
    // app's own.
    webkit_web_view_load_uri(view, other_server_->url("/untitled").c_str());
    ASSERT_TRUE(wait_until([&] {
      return !webkit_web_view_is_loading(view) &&
             std::string(webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "").starts_with(other_server_->url("/"));
    }));
    // The navigation removed window.settle, so it is installed again.
    evaluate(view, kSettle);
    EXPECT_EQ(invoke(view, "set_window_title", {{"title", "Taken over"}}),
              (json{{"error", "Command set_window_title not allowed by ACL"}}));
    EXPECT_EQ(invoke(view, "plugin:event|listen", {{"event", "x"}, {"target", {{"kind", "Any"}}}, {"handler", 1}}),
              (json{{"error", "Command plugin:event|listen not allowed by ACL"}}));
    // The refused call left the title set by the first page in place.
    EXPECT_EQ(app_->platform().title("main"), "Bridge");
  });
}

TEST_F(AppBridgeTest, AWrongInvokeKeyNeverSettles) {
  with_window("/", [&](WebKitWebView* view) {
    // Forged calls go over both transports with a key that is not the app's; neither may settle or
    // fail, so both outcomes must stay pending.
    evaluate(view, R"(
      window.outcome = { scheme: 'pending', message: 'pending' };
      fetch('ipc://localhost/set_window_title', {
        method: 'POST', body: JSON.stringify({ title: 'forged' }),
        headers: { 'Content-Type': 'application/json', 'Shell-Callback': '1', 'Shell-Error': '2',
                   'Shell-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA' },
      }).then(() => { window.outcome.scheme = 'settled'; }, () => { window.outcome.scheme = 'failed'; });
      const ok = window.__SHELL_INTERNALS__.transformCallback(() => { window.outcome.message = 'settled'; }, true);
      const error = window.__SHELL_INTERNALS__.transformCallback(() => { window.outcome.message = 'settled'; }, true);
      window.ipc.postMessage(JSON.stringify({ cmd: 'set_window_title', callback: ok, error: error,
                                              payload: { title: 'forged' }, __SHELL_INVOKE_KEY__: 'AAAAAAAAAAAAAAAAAAAA' }));
    )");
    // A fixed wait, long enough for an answer to arrive, comes before the check that both calls
    // stayed pending.
    spin_for(1500ms);
    EXPECT_EQ(evaluate(view, "return window.outcome;"), R"({"scheme":"pending","message":"pending"})");
    // The unchanged title shows that neither forged call ran.
    EXPECT_EQ(app_->platform().title("main"), "Bridge");
  });
}

TEST_F(AppBridgeTest, AFailedCustomSchemeSwitchesThePageToTheMessageTransportForGood) {
  with_window("/restricted", [&](WebKitWebView* view) {
    // The title sync's own first call already met the refusal and went by message.
    EXPECT_TRUE(wait_until([&] { return app_->platform().title("main") == "Restricted"; }));
    // Later calls keep using the message transport and still succeed.
    EXPECT_EQ(invoke(view, "set_window_title", {{"title", "By message"}}), (json{{"ok", nullptr}}));
    EXPECT_EQ(app_->platform().title("main"), "By message");
    // The echo round trip checks that quotes, a backslash and U+2028 survive the message
    // transport.
    EXPECT_EQ(invoke(view, "test_echo", {{"a", {1, 2, 3}}, {"quote", "it's \"q\" \\ \u2028"}}),
              (json{{"ok", {{"a", {1, 2, 3}}, {"quote", "it's \"q\" \\ \u2028"}}}}));
    // Past 10240 bytes the answer is embedded through JSON.parse.
    json big = invoke(view, "test_big", {{"size", 20000}});
    ASSERT_TRUE(big.contains("ok"));
    EXPECT_EQ(big["ok"].get<std::string>(), std::string(20000, 'x'));
    EXPECT_EQ(invoke(view, "plugin:dialog|message"), (json{{"error", "Command plugin:dialog|message not allowed by ACL"}}));
    // Bytes travel as an array of numbers.
    EXPECT_EQ(settle(view, "window.__SHELL_INTERNALS__.invoke('test_echo', new Uint8Array([1, 2, 255]))"),
              (json{{"ok", {1, 2, 255}}}));
  });
}

TEST_F(AppBridgeTest, PayloadsOfEveryKindOverTheCustomScheme) {
  with_window("/", [&](WebKitWebView* view) {
    // Over the custom scheme, bytes come back as an ArrayBuffer; it is turned into an array here
    // so it can be compared.
    EXPECT_EQ(settle(view, "window.__SHELL_INTERNALS__.invoke('test_echo', new Uint8Array([0, 7, 255]))"
                           ".then((b) => Array.from(new Uint8Array(b)))"),
              (json{{"ok", {0, 7, 255}}}));
    // A Map arrives at the command as a JSON object.
    EXPECT_EQ(settle(view, "window.__SHELL_INTERNALS__.invoke('test_echo', new Map([['k', 1]]))"),
              (json{{"ok", {{"k", 1}}}}));
    // invoke without args sends an empty object.
    EXPECT_EQ(settle(view, "window.__SHELL_INTERNALS__.invoke('test_echo')"), (json{{"ok", json::object()}}));
    // A 300000-character answer arrives whole over the custom scheme.
    EXPECT_EQ(invoke(view, "test_big", {{"size", 300000}})["ok"].get<std::string>().size(), 300000u);
  });
}

TEST_F(AppBridgeTest, EventsBetweenPagesFollowTheirTargets) {
  with_window("/", [&](WebKitWebView* main_view) {
    // A second window on the untitled page gives a second view with its own label.
    WebKitWebView* other_view = open_window("window-2", "/untitled");
    ASSERT_NE(other_view, nullptr);
    const std::string listen = R"(
      window.received = [];
      window.listenFor = (event, target) => window.__SHELL_INTERNALS__.invoke('plugin:event|listen', {
        event, target, handler: window.__SHELL_INTERNALS__.transformCallback((e) => window.received.push(e)),
      });
    )";
    evaluate(main_view, listen);
    evaluate(other_view, listen);
    // listen resolves with the listener's numeric id, which is used below to check event records
    // and to unlisten.
    json any_listener = settle(main_view, "window.listenFor('ping', { kind: 'Any' })");
    ASSERT_TRUE(any_listener["ok"].is_number_unsigned()) << any_listener;
    ASSERT_TRUE(settle(other_view, "window.listenFor('ping', { kind: 'Window', label: 'window-2' })").contains("ok"));
    ASSERT_TRUE(settle(other_view, "window.listenFor('ping', { kind: 'Webview', label: 'main' })").contains("ok"));

    EXPECT_EQ(settle(main_view, "window.__SHELL_INTERNALS__.invoke('plugin:event|emit_to', "
                                "{ target: { kind: 'Window', label: 'main' }, event: 'ping', payload: 1 })"),
              (json{{"ok", nullptr}}));
    EXPECT_EQ(settle(main_view, "window.__SHELL_INTERNALS__.invoke('plugin:event|emit_to', "
                                "{ target: { kind: 'AnyLabel', label: 'window-2' }, event: 'ping', payload: 2 })"),
              (json{{"ok", nullptr}}));
    EXPECT_EQ(settle(other_view, "window.__SHELL_INTERNALS__.invoke('plugin:event|emit', { event: 'ping', payload: { n: 3 } })"),
              (json{{"ok", nullptr}}));
    ASSERT_TRUE(emit(app_->app(), "ping", json{{"from", "shell"}}));
    spin_for(500ms);

    json main_received = json::parse(evaluate(main_view, "return window.received;"));
    json other_received = json::parse(evaluate(other_view, "return window.received;"));
    // The Any listener in main hears all four emits, including the one aimed at window-2.
    ASSERT_EQ(main_received.size(), 4u) << main_received;
    // Each record carries the event name, the payload and the id of the listener that heard it.
    EXPECT_EQ(main_received[0], (json{{"event", "ping"}, {"payload", 1}, {"id", any_listener["ok"]}}));
    EXPECT_EQ(main_received[1]["payload"], 2);
    EXPECT_EQ(main_received[2]["payload"], (json{{"n", 3}}));
    EXPECT_EQ(main_received[3]["payload"], (json{{"from", "shell"}}));
    // window-2's "Window window-2" listener gets AnyLabel window-2 and both emits; its
    // "Webview main" listener gets only the emits.
    std::vector<json> payloads;
    for (const json& record : other_received) payloads.push_back(record["payload"]);
    EXPECT_EQ(payloads, (std::vector<json>{2, {{"n", 3}}, {{"n", 3}}, {{"from", "shell"}}, {{"from", "shell"}}}))
        << other_received;

    // After unlisten the page hears nothing more.
    evaluate(main_view, "window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener('ping', " + any_listener["ok"].dump() + ");");
    EXPECT_EQ(invoke(main_view, "plugin:event|unlisten", {{"event", "ping"}, {"eventId", any_listener["ok"]}}),
              (json{{"ok", nullptr}}));
    ASSERT_TRUE(emit(app_->app(), "ping", 5));
    spin_for(300ms);
    // The count is still 4, because the fifth emit reached no handler.
    EXPECT_EQ(json::parse(evaluate(main_view, "return window.received.length;")), 4);
  });
}

// A fetched item may arrive after later pushed ones; its index tells the page's client
// where it belongs.
TEST_F(AppBridgeTest, ChannelItemsCarryTheirIndexWhetherPushedOrFetched) {
  with_window("/", [&](WebKitWebView* view) {
    evaluate(view, R"(
      window.items = [];
      window.channelId = '__CHANNEL__:' + window.__SHELL_INTERNALS__.transformCallback((m) => window.items.push(m));
    )");
    // sizes lists what test_channel sends; the lengths seen below are each two less, so 8191 gives
    // 8189, and an end record with the next index follows.
    ASSERT_EQ(settle(view, "window.__SHELL_INTERNALS__.invoke('test_channel', { onEvent: window.channelId, sizes: [8191, 8192, 10] })"),
              (json{{"ok", nullptr}}));
    // Four records are expected: three messages and the end marker.
    ASSERT_TRUE(wait_until([&] { return evaluate(view, "return window.items.length;") == "4"; }, 5s));
    // Items are sorted by index because a fetched item may arrive after later ones.
    json items = json::parse(evaluate(view, "return window.items.map((m) => m.end ? m : ({ index: m.index, length: m.message.length }))"
                                                ".sort((a, b) => a.index - b.index);"));
    EXPECT_EQ(items, (json{{{"index", 0}, {"length", 8189}}, {{"index", 1}, {"length", 8190}}, {{"index", 2}, {"length", 8}},
                           {{"end", true}, {"index", 3}}}));

    evaluate(view, "window.items = [];");
    // With bytes true, each message is a byte buffer whose length equals the size given.
    ASSERT_EQ(settle(view, "window.__SHELL_INTERNALS__.invoke('test_channel', { onEvent: window.channelId, sizes: [1023, 1024], bytes: true })"),
              (json{{"ok", nullptr}}));
    ASSERT_TRUE(wait_until([&] { return evaluate(view, "return window.items.length;") == "3"; }, 5s));
    json bytes = json::parse(evaluate(view, R"(return window.items.map((m) => m.end ? m : ({
        index: m.index, length: new Uint8Array(m.message).length, last: new Uint8Array(m.message)[new Uint8Array(m.message).length - 1] }))
        .sort((a, b) => a.index - b.index);)"));
    // The expected last byte is (length - 1) % 251, so 1022 % 251 = 18 for the first message and
    // 1023 % 251 = 19 for the second.
    EXPECT_EQ(bytes, (json{{{"index", 0}, {"length", 1023}, {"last", 1022 % 251}}, {{"index", 1}, {"length", 1024}, {"last", 1023 % 251}},
                           {{"end", true}, {"index", 2}}}));
  });
}

TEST_F(AppBridgeTest, AReloadWhileACommandRunsLeavesTheLateAnswerHarmless) {
  with_window("/", [&](WebKitWebView* view) {
    // test_later answers after 400 ms while the reload starts at once, so the answer reaches a
    // page that no longer waits for it.
    evaluate(view, "window.__SHELL_INTERNALS__.invoke('test_later', { ms: 400 }); return true;");
    webkit_web_view_reload(view);
    // Waits until the app reports that no delayed answers are pending.
    ASSERT_TRUE(wait_until([&] { return app_->late_answers_pending() == 0; }, 5s));
    spin_for(300ms);
    ASSERT_TRUE(wait_until([&] { return !webkit_web_view_is_loading(view); }));
    evaluate(view, kSettle);
    // A new call after the reload still settles, showing that the late answer broke nothing.
    EXPECT_EQ(invoke(view, "set_window_title", {{"title", "After reload"}}), (json{{"ok", nullptr}}));
  });
}

}  // namespace
}  // namespace lomis::testing
