// The window and web view groups, window events and their page scripts in the real web
// view under a window manager: what a page learns about its window, the drag region, the
// print replacement and the close request.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "app/window_factory.h"
#include "bridge_app.h"
#include "gtk_test_support.h"
#include "loopback_http_server.h"

// Last: Xlib defines macros (None, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace lomis::testing {
namespace {

using nlohmann::json;

// body margin 0 puts the 40px bar at the top of the view, so the point (50, 10) used by the
// double-click test lands inside the bar. The button inside the bar tests a control within the
// drag region.
constexpr const char* kPage =
    "<!doctype html><html><head><title>Windows</title></head><body style='margin:0'>"
    "<div id='bar' data-shell-drag-region style='height:40px'>"
    "<button id='control'>menu</button></div><p>page</p></body></html>";

// Moves the toplevel's X window, as a client other than GTK would.
void x11_move(GtkWindow* window, int x, int y) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  // On a surface that is not X11, nothing moves, and the move test's wait then times out.
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  XMoveWindow(display, gdk_x11_surface_get_xid(surface), x, y);
  // XFlush sends the move request right away instead of leaving it in Xlib's buffer.
  XFlush(display);
}

// The first widget under `root` showing `text`: a label, or a menu's item button.
GtkWidget* widget_with_text(GtkWidget* root, const std::string& text) {
  // Depth-first, parent before children. Labels are compared directly, and any other widget with a
  // "text" property, such as a menu's item button, is compared through that property.
  if (GTK_IS_LABEL(root) && text == gtk_label_get_text(GTK_LABEL(root))) return root;
  // The property is looked up first, so g_object_get is never asked for a "text" property the
  // class does not have.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(root), "text") != nullptr) {
    gchar* value = nullptr;
    // g_object_get hands back a copy of the string, which is freed on every path before the
    // function returns.
    g_object_get(root, "text", &value, nullptr);
    bool match = value != nullptr && text == value;
    g_free(value);
    if (match) return root;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr; child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = widget_with_text(child, text)) return found;
  }
  return nullptr;
}

// The context menu open over `view`, or nullptr.
GtkWidget* open_context_menu(WebKitWebView* view) {
  // Only direct children of the view are searched, and a popover menu counts only while it is
  // visible.
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(view)); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER_MENU(child) && gtk_widget_get_visible(child)) return child;
  }
  return nullptr;
}

HttpResponse serve(const HttpRequest& request) {
  if (request.path == "/") return {200, "text/html; charset=utf-8", kPage};
  return {404, "text/plain", "not found"};
}

// Settling promises, and a recorder for events the page hears: window.heard[name] lists
// the payloads in arrival order.
constexpr const char* kPageHelpers = R"(
  window.settle = (promise) => promise.then((value) => ({ ok: value === undefined ? null : value }),
                                            (error) => ({ error: error === undefined ? null : error }));
  window.heard = {};
  window.hear = (name, target) => {
    const internals = window.__SHELL_INTERNALS__;
    const handler = internals.transformCallback((record) => {
      (window.heard[record.event] = window.heard[record.event] || []).push(record.payload);
    });
    return internals.invoke('plugin:event|listen', { event: name, target: target, handler: handler });
  };
)";

// Fixture: SetUp starts the page server and a BridgeApp pointed at it. Each test runs its body
// through with_window inside run_script, with the main window already open and the page helpers
// installed.
class AppWindowGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = LoopbackHttpServer::start(serve);
    ASSERT_TRUE(server) << server.error().message;
    server_ = std::move(*server);
    auto app = BridgeApp::start(server_->url("/"));
    ASSERT_TRUE(app) << app.error().message;
    app_ = std::move(*app);
  }

  void with_window(const std::function<void(WebKitWebView*)>& body) {
    // The ASSERT_NE inside the lambda returns only from the lambda, so a missing view skips the
    // body while the exit code is still checked.
    int code = run_script(app_->platform(), [&] {
      WebKitWebView* view = open_window("main");
      ASSERT_NE(view, nullptr);
      body(view);
    });
    EXPECT_EQ(code, 0);
  }

  // Returns nullptr if the server URL does not parse, the window cannot be built, or no loaded
  // view reports this label before wait_until gives up. kPageHelpers is evaluated once per view,
  // after load.
  WebKitWebView* open_window(const std::string& label) {
    auto url = Url::parse(server_->url("/"));
    if (!url) return nullptr;
    if (!build_window(app_->app(), label, PageAddress::explicit_url(*url), false)) return nullptr;
    WebKitWebView* view = nullptr;
    bool loaded = wait_until([&] {
      view = find_web_view(label);
      return view != nullptr;
    });
    if (!loaded) return nullptr;
    evaluate(view, kPageHelpers);
    return view;
  }

  static WebKitWebView* find_web_view(const std::string& label) {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
      // The reference added by get_item is dropped at once; only a borrowed pointer is used in the
      // rest of the loop.
      g_object_unref(window);
      WebKitWebView* view = web_view_of(window);
      // Views still loading are skipped, so scripts are evaluated only on finished pages.
      if (view == nullptr || webkit_web_view_is_loading(view)) continue;
      // The label is compared in JSON form: for "main", the page must return the text "main" with
      // its quotes. A page without the internals object gives a value that never matches.
      if (evaluate(view, "return window.__SHELL_INTERNALS__ && window.__SHELL_INTERNALS__.metadata.currentWindow.label;") ==
          json(label).dump()) {
        return view;
      }
    }
    return nullptr;
  }

  static GtkWindow* toplevel_of(WebKitWebView* view) { return GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view))); }

  static json settle(WebKitWebView* view, const std::string& expression) {
    std::string text = evaluate(view, "return await window.settle(" + expression + ");");
    auto parsed = json::parse(text, nullptr, false);
    // Text that is not JSON comes back as {"unparsable": text}, so a failed comparison shows what
    // the page actually returned.
    if (parsed.is_discarded()) return json{{"unparsable", text}};
    return parsed;
  }

  static json invoke(WebKitWebView* view, const std::string& command, const json& args = json::object()) {
    // The command name is JSON-encoded so it becomes a quoted JS string; args becomes an object
    // literal.
    return settle(view, "window.__SHELL_INTERNALS__.invoke(" + json(command).dump() + ", " + args.dump() + ")");
  }

  static json ok(WebKitWebView* view, const std::string& command, const json& args = json::object()) {
    json outcome = invoke(view, command, args);
    EXPECT_TRUE(outcome.contains("ok")) << command << ": " << outcome.dump();
    // Gives null when the call was rejected, after the EXPECT above has recorded the failure.
    return outcome.value("ok", json());
  }

  static json heard(WebKitWebView* view, const std::string& event) {
    auto parsed = json::parse(evaluate(view, "return window.heard[" + json(event).dump() + "] || [];"), nullptr, false);
    // An event that was never heard gives an empty array.
    return parsed.is_discarded() ? json::array() : parsed;
  }

  static void listen(WebKitWebView* view, const std::string& event, const json& target) {
    json outcome = settle(view, "window.hear(" + json(event).dump() + ", " + target.dump() + ")");
    // listen returns void, so the ASSERT only ends this helper; the test goes on and fails on what
    // it does not hear.
    ASSERT_TRUE(outcome.contains("ok")) << outcome.dump();
  }

  std::unique_ptr<LoopbackHttpServer> server_;
  std::unique_ptr<BridgeApp> app_;
};

TEST_F(AppWindowGroupTest, APageLearnsItsWindowsTitleSizePositionAndMonitors) {
  with_window([&](WebKitWebView* view) {
    // The platform's title takes the page's <title> asynchronously, so the test waits for it
    // before querying.
    ASSERT_TRUE(wait_until([&] { return app_->platform().title("main") == "Windows"; }));
    EXPECT_EQ(ok(view, "plugin:window|title"), "Windows");
    EXPECT_EQ(invoke(view, "plugin:window|title", {{"label", "elsewhere"}}), (json{{"error", "window not found"}}));
    EXPECT_EQ(ok(view, "plugin:window|get_all_windows"), json::array({"main"}));
    EXPECT_EQ(ok(view, "plugin:webview|get_all_webviews"),
              json::array({json{{"window_label", "main"}, {"label", "main"}}}));

    // CSS pixels times devicePixelRatio gives physical pixels, which is the unit inner_size
    // reports.
    json css = json::parse(evaluate(view, "return [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio];"));
    json inner_size = ok(view, "plugin:window|inner_size");
    EXPECT_EQ(inner_size, (json{{"width", css[0]}, {"height", css[1]}}));
    EXPECT_EQ(ok(view, "plugin:webview|webview_size"), inner_size);
    EXPECT_EQ(ok(view, "plugin:webview|webview_position"), (json{{"x", 0}, {"y", 0}}));
    json outer_size = ok(view, "plugin:window|outer_size");
    EXPECT_GE(outer_size["width"].get<int>(), inner_size["width"].get<int>());
    // The title bar lies above the web view.
    EXPECT_GT(outer_size["height"].get<int>(), inner_size["height"].get<int>());

    json inner = ok(view, "plugin:window|inner_position");
    json outer = ok(view, "plugin:window|outer_position");
    ASSERT_TRUE(inner["x"].is_number_integer() && inner["y"].is_number_integer()) << inner.dump();
    EXPECT_GE(inner["x"].get<int>(), outer["x"].get<int>());
    // The strict inequality holds only because a title bar sits between the outer and inner top
    // edges.
    EXPECT_GT(inner["y"].get<int>(), outer["y"].get<int>());

    // Moved by the X server, as the window manager would: the window group follows, and the
    // page hears of the move. The X window may carry an invisible shadow margin before the
    // window proper begins.
    listen(view, "shell://move", {{"kind", "Window"}, {"label", "main"}});
    x11_move(toplevel_of(view), 300, 200);
    EXPECT_TRUE(wait_until([&] {
      json now = ok(view, "plugin:window|outer_position");
      // The accepted range of 300 to 360 and 200 to 260 allows up to 60 pixels of shadow margin
      // around the window.
      return now["x"].get<int>() >= 300 && now["x"].get<int>() <= 360 && now["y"].get<int>() >= 200 &&
             now["y"].get<int>() <= 260;
    })) << ok(view, "plugin:window|outer_position").dump();
    EXPECT_TRUE(wait_until([&] { return !heard(view, "shell://move").empty(); }));
    // The pause lets any later move events arrive, so the last payload heard should equal the
    // settled position.
    spin_for(200ms);
    EXPECT_EQ(heard(view, "shell://move").back(), ok(view, "plugin:window|outer_position"));

    json monitors = ok(view, "plugin:window|available_monitors");
    // The test expects exactly one monitor, 1920 by 1080 at the origin with scale 1, as the
    // environment it runs in provides.
    ASSERT_EQ(monitors.size(), 1u) << monitors.dump();
    EXPECT_EQ(monitors[0]["size"], (json{{"width", 1920}, {"height", 1080}}));
    EXPECT_EQ(monitors[0]["position"], (json{{"x", 0}, {"y", 0}}));
    EXPECT_EQ(monitors[0]["scaleFactor"], 1.0);
    EXPECT_TRUE(monitors[0]["workArea"].contains("size")) << monitors.dump();
    EXPECT_EQ(ok(view, "plugin:window|current_monitor"), monitors[0]);
    EXPECT_EQ(ok(view, "plugin:window|primary_monitor"), monitors[0]);
    EXPECT_EQ(ok(view, "plugin:window|monitor_from_point", {{"x", 100}, {"y", 100}}), monitors[0]);
    // A point on no monitor resolves with null instead of rejecting.
    EXPECT_EQ(ok(view, "plugin:window|monitor_from_point", {{"x", 5000}, {"y", 100}}), nullptr);
    EXPECT_EQ(ok(view, "plugin:window|scale_factor"), 1.0);
    json cursor = ok(view, "plugin:window|cursor_position");
    EXPECT_TRUE(cursor["x"].is_number() && cursor["y"].is_number()) << cursor.dump();

    EXPECT_TRUE(wait_until([&] { return ok(view, "plugin:window|is_focused") == true; }));
    EXPECT_EQ(ok(view, "plugin:window|is_resizable"), true);
    EXPECT_EQ(ok(view, "plugin:window|is_fullscreen"), false);
    EXPECT_EQ(ok(view, "plugin:window|is_visible"), true);
    // A command this backend does not have is rejected with a not-found error.
    EXPECT_EQ(invoke(view, "plugin:window|activity_name"), (json{{"error", "Command activity_name not found"}}));
  });
}

TEST_F(AppWindowGroupTest, PrintingFromThePageIsRefused) {
  with_window([&](WebKitWebView* view) {
    // window.print is replaced in the page, so printing becomes a command call that the ACL
    // rejects.
    EXPECT_EQ(settle(view, "window.print()"), (json{{"error", "Command plugin:webview|print not allowed by ACL"}}));
  });
}

TEST_F(AppWindowGroupTest, ADoubleClickOnTheDragRegionTogglesMaximize) {
  with_window([&](WebKitWebView* view) {
    auto click_twice = [&](const char* id) {
      // Two mousedown and mouseup pairs, with detail 1 and then 2, so the second pair reads as the
      // second click of a double click, at a point inside the bar.
      evaluate(view, std::string(R"(
        const target = document.getElementById(')") + id + R"(');
        for (const [type, detail] of [['mousedown', 1], ['mouseup', 1], ['mousedown', 2], ['mouseup', 2]]) {
          target.dispatchEvent(new MouseEvent(type, { bubbles: true, composed: true, button: 0, detail: detail,
                                                      clientX: 50, clientY: 10 }));
        }
      )");
    };
    ASSERT_EQ(app_->platform().is_maximized("main"), false);
    // A control inside the region stays a control.
    click_twice("control");
    // A fixed wait, since proving nothing happened needs time to pass; a maximize after the clicks
    // on the control would show up here.
    spin_for(500ms);
    EXPECT_EQ(app_->platform().is_maximized("main"), false);

    click_twice("bar");
    EXPECT_TRUE(wait_until([&] { return app_->platform().is_maximized("main") == true; }));
    // The same double click on a maximized window restores it.
    click_twice("bar");
    EXPECT_TRUE(wait_until([&] { return app_->platform().is_maximized("main") == false; }));
  });
}

TEST_F(AppWindowGroupTest, APageListeningForItsCloseRequestKeepsItsWindowOpen) {
  with_window([&](WebKitWebView* view) {
    // Listening for close-requested is what keeps main open when its close button is pressed.
    listen(view, "shell://close-requested", {{"kind", "Window"}, {"label", "main"}});
    WebKitWebView* other = open_window("other");
    ASSERT_NE(other, nullptr);
    listen(other, "shell://destroyed", {{"kind", "Window"}, {"label", "other"}});
    listen(view, "shell://destroyed", {{"kind", "Any"}});

    // What the close button does.
    gtk_window_close(toplevel_of(view));
    // The event arrives exactly once, with a null payload.
    EXPECT_TRUE(wait_until([&] { return heard(view, "shell://close-requested") == json::array({nullptr}); }));
    // The pause gives a close that was not stopped time to happen before the window is checked.
    spin_for(300ms);
    EXPECT_TRUE(app_->platform().has_window("main"));

    // A window whose page does not listen closes, and the others hear of it.
    gtk_window_close(toplevel_of(other));
    EXPECT_TRUE(wait_until([&] { return !app_->platform().has_window("other"); }));
    // main's listener for the Any target hears the destruction of other, also with a null payload.
    EXPECT_TRUE(wait_until([&] { return heard(view, "shell://destroyed") == json::array({nullptr}); }));
  });
}

TEST_F(AppWindowGroupTest, ResizeAndFocusEventsReachThePage) {
  with_window([&](WebKitWebView* view) {
    // Focus events are only meaningful once main holds the focus, so this is awaited first.
    ASSERT_TRUE(wait_until([&] { return app_->platform().is_focused("main") == true; }));
    listen(view, "shell://resize", {{"kind", "Window"}, {"label", "main"}});
    listen(view, "shell://focus", {{"kind", "Window"}, {"label", "main"}});
    listen(view, "shell://blur", {{"kind", "Any"}});

    GtkWindow* toplevel = toplevel_of(view);
    int width = gtk_widget_get_width(GTK_WIDGET(toplevel));
    int height = gtk_widget_get_height(GTK_WIDGET(toplevel));
    // Grows the window by 120 by 60 pixels from its current size, which should produce at least
    // one resize event.
    gtk_window_set_default_size(toplevel, width + 120, height + 60);
    ASSERT_TRUE(wait_until([&] { return !heard(view, "shell://resize").empty(); }));
    // Resizes can arrive in several events; after the pause, the last payload should equal the
    // final inner size.
    spin_for(300ms);
    json last = heard(view, "shell://resize").back();
    EXPECT_EQ(last, ok(view, "plugin:window|inner_size"));

    // Another window takes the focus, and the first one gets it back when that one closes.
    WebKitWebView* other = open_window("other");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(wait_until([&] { return !heard(view, "shell://blur").empty(); }));
    EXPECT_EQ(ok(view, "plugin:window|is_focused"), false);
    // Closed through the platform; focus then returns to main, which hears the focus event.
    app_->platform().close_window("other");
    EXPECT_TRUE(wait_until([&] { return !heard(view, "shell://focus").empty(); }));
    EXPECT_EQ(ok(view, "plugin:window|is_focused"), true);
  });
}

TEST_F(AppWindowGroupTest, AContextMenuFromThePageSendsTheClickedItemToItsHandler) {
  with_window([&](WebKitWebView* view) {
    evaluate(view,
             "window.clicks = [];"
             "window.clickHandler = window.__SHELL_INTERNALS__.transformCallback((m) => window.clicks.push(m));");
    // The handler is the page's own callback, named as a channel.
    std::string handler = "__CHANNEL__:" + evaluate(view, "return window.clickHandler;");
    json made = ok(view, "plugin:menu|new",
                   {{"kind", "Menu"},
                    {"options",
                     {{"items", json::array({
                                    {{"id", "copy-link"}, {"text", "Copy Link"}, {"handler", handler}},
                                    {{"item", "Separator"}},
                                    {{"id", "wrap"}, {"text", "Wrap Lines"}, {"checked", true}},
                                })}}}});
    // plugin:menu|new resolves with an array whose first element is the menu's rid, which the
    // popup call uses.
    ASSERT_TRUE(made.is_array()) << made.dump();

    EXPECT_EQ(ok(view, "plugin:menu|popup", {{"rid", made[0]}, {"kind", "Menu"}, {"at", {{"Logical", {{"x", 40}, {"y", 60}}}}}}),
              nullptr);
    GtkWidget* shown = nullptr;
    ASSERT_TRUE(wait_until([&] { return (shown = open_context_menu(view)) != nullptr; }));
    GdkRectangle corner{};
    // The popover points at the logical position given to popup, so the rectangle starts at 40,
    // 60.
    ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(shown), &corner));
    EXPECT_EQ(corner.x, 40);
    EXPECT_EQ(corner.y, 60);
    // Only presence is checked for the check item; only Copy Link has a handler to hear a click.
    ASSERT_NE(widget_with_text(shown, "Wrap Lines"), nullptr);
    GtkWidget* copy_link = widget_with_text(shown, "Copy Link");
    ASSERT_NE(copy_link, nullptr);

    // Clicked as the user would: the menu closes and the page's handler hears the item's id.
    g_signal_emit_by_name(copy_link, "clicked");
    EXPECT_TRUE(wait_until([&] {
      // The handler receives the item's id as message, with index 0.
      return json::parse(evaluate(view, "return window.clicks;")) == json::array({{{"message", "copy-link"}, {"index", 0}}});
    })) << evaluate(view, "return window.clicks;");
    EXPECT_TRUE(wait_until([&] { return open_context_menu(view) == nullptr; }));
  });
}

TEST_F(AppWindowGroupTest, AWindowMenuFromThePageTakesThePlaceOfTheApplicationMenuBar) {
  with_window([&](WebKitWebView* view) {
    json bar = ok(view, "plugin:menu|new",
                  {{"kind", "Menu"},
                   {"options", {{"items", json::array({{{"text", "Tools"}, {"items", json::array({{{"text", "Measure"}}})}}})}}}});
    ASSERT_TRUE(bar.is_array()) << bar.dump();
    EXPECT_EQ(ok(view, "plugin:menu|set_as_window_menu", {{"rid", bar[0]}}), nullptr);
    GtkWindow* toplevel = toplevel_of(view);
    // The page's menu does not appear as the application window's menu bar; it is looked for in
    // the header bar instead.
    EXPECT_FALSE(gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(toplevel)));
    GtkWidget* header = gtk_window_get_titlebar(toplevel);
    ASSERT_NE(header, nullptr);
    // The header bar's contents are built asynchronously, so the test waits for the Tools entry.
    EXPECT_TRUE(wait_until([&] { return widget_with_text(header, "Tools") != nullptr; }));
    // The same menu again: the page learns which one it replaced.
    EXPECT_EQ(ok(view, "plugin:menu|set_as_window_menu", {{"rid", bar[0]}}), json::array({bar[0], bar[1]}));
  });
}

}  // namespace
}  // namespace lomis::testing
