// The application menu and New Tab / New Window as a user drives them: real key presses
// on the X server, the program's own windows and tabs on the GTK backend.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/menu_commands.h"
#include "app/run.h"
#include "gtk_test_support.h"
#include "local_app_settings.h"
#include "loopback_http_server.h"
#include "platform/gtk/gtk_platform.h"

// Last: Xlib's macros (None, Bool, True) would otherwise rewrite the test framework's code.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

namespace lomis::testing {
namespace {

// The XTest extension presses keys as the keyboard does. Its library ships with the X
// utilities the display script already needs; only the development headers would be new.
class KeyboardPresser {
 public:
  KeyboardPresser() {
    library_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library_ != nullptr) fake_key_ = reinterpret_cast<FakeKey>(dlsym(library_, "XTestFakeKeyEvent"));
  }
  ~KeyboardPresser() {
    if (library_ != nullptr) dlclose(library_);
  }
  bool available() const { return fake_key_ != nullptr; }

  // Presses Control and `key` together, then lets go of both.
  void control_and(KeySym key) const {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    KeyCode code = XKeysymToKeycode(display, key);
    fake_key_(display, control, True, 0);
    fake_key_(display, code, True, 0);
    fake_key_(display, code, False, 0);
    fake_key_(display, control, False, 0);
    XFlush(display);
  }

 private:
  using FakeKey = int (*)(Display*, unsigned int, Bool, unsigned long);
  void* library_ = nullptr;
  FakeKey fake_key_ = nullptr;
};

const char* kPage = "<!doctype html><html><head><title>page</title></head><body><input id=field></body></html>";

// One line per entry of the installed menu bar, indented by depth, with its shortcut.
void outline(GMenuModel* model, const std::string& indent, std::vector<std::string>& lines) {
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
      if (i > 0) lines.push_back(indent + "---");
      outline(section, indent, lines);
      g_object_unref(section);
      continue;
    }
    char* label = nullptr;
    g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    char* accel = nullptr;
    g_menu_model_get_item_attribute(model, i, "accel", "s", &accel);
    lines.push_back(indent + (label != nullptr ? label : "?") + (accel != nullptr ? std::string(" ") + accel : ""));
    g_free(label);
    g_free(accel);
    if (GMenuModel* submenu = g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU)) {
      outline(submenu, indent + "  ", lines);
      g_object_unref(submenu);
    }
  }
}

const std::vector<std::string> kExpectedMenuBar = {
    "LOMIS",
    "  About LOMIS",
    "  ---",
    "  Check for Updates\u2026",
    "  Restart to Install Update",
    "  ---",
    "  Quit LOMIS <Control>q",
    "File",
    "  New Tab <Control>t",
    "  New Window <Control>n",
    "  ---",
    "  Close Window <Control>w",
    "Edit",
    "  Undo <Control>z",
    "  Redo <Shift><Control>z",
    "  ---",
    "  Cut <Control>x",
    "  Copy <Control>c",
    "  Paste <Control>v",
    "  Select All <Control>a",
    "Window",
    "  Minimize <Control>m",
    "  Zoom",
    "  ---",
    "  Toggle Full Screen <Control><Super>f",
};

bool has_descendant_of_type(GtkWidget* widget, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return true;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (has_descendant_of_type(child, type)) return true;
  }
  return false;
}

struct Session {
  platform::Platform* platform;
  LoopbackHttpServer* server;
  KeyboardPresser* keyboard;
};

bool page_loaded(platform::Platform& platform, const std::string& label, const std::string& url) {
  return platform.current_url(label) == url;
}

// Waits until a window has the focus and the window manager has settled: a key pressed
// while it still moves the X focus between toplevels is lost, as it would be for a user.
bool wait_for_settled_focus(const std::function<bool()>& focused) {
  if (!wait_until(focused)) return false;
  spin_for(500ms);
  return wait_until(focused);
}

// What the user does, step by step, from inside the program's loop.
void drive(Session& session) {
  platform::Platform& platform = *session.platform;
  GtkApplication* app = GTK_APPLICATION(g_application_get_default());
  ASSERT_TRUE(wait_until([&] { return platform.is_focused("main") == true; }));

  std::vector<std::string> lines;
  outline(gtk_application_get_menubar(app), "", lines);
  EXPECT_EQ(lines, kExpectedMenuBar);
  gboolean shell_shows_menubar = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-shell-shows-menubar", &shell_shows_menubar, nullptr);
  EXPECT_TRUE(wait_until(
      [&] {
        return has_descendant_of_type(GTK_WIDGET(gtk_application_get_active_window(app)), GTK_TYPE_POPOVER_MENU_BAR);
      },
      5s))
      << "shell shows menubar: " << shell_shows_menubar
      << " show-menubar: " << gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(gtk_application_get_active_window(app)));
  // Greyed out until an update is ready.
  EXPECT_EQ(platform.menu_item("restart_update"), (platform::MenuItemState{"Restart to Install Update", false}));
  // A change by id shows in the installed menu at once, in place.
  ASSERT_TRUE(platform.set_menu_item_text("restart_update", "Restart to Install Update 2.0.0"));
  ASSERT_TRUE(platform.set_menu_item_enabled("restart_update", true));
  lines.clear();
  outline(gtk_application_get_menubar(app), "", lines);
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[4], "  Restart to Install Update 2.0.0");
  EXPECT_EQ(platform.menu_item("restart_update"), (platform::MenuItemState{"Restart to Install Update 2.0.0", true}));

  // About is the desktop's own dialog: it opens no window of the program's.
  g_action_group_activate_action(G_ACTION_GROUP(app), "lomis-about", nullptr);
  GtkWindow* about = nullptr;
  ASSERT_TRUE(wait_until([&] { return (about = find_toplevel_of_type(GTK_TYPE_ABOUT_DIALOG)) != nullptr; }));
  EXPECT_STREQ(gtk_about_dialog_get_program_name(GTK_ABOUT_DIALOG(about)), "LOMIS");
  EXPECT_NE(gtk_about_dialog_get_version(GTK_ABOUT_DIALOG(about)), nullptr);
  EXPECT_NE(gtk_about_dialog_get_logo_icon_name(GTK_ABOUT_DIALOG(about)), nullptr);
  EXPECT_EQ(platform.window_labels(), std::vector<std::string>{"main"});
  gtk_window_destroy(about);
  ASSERT_TRUE(wait_for_settled_focus([&] { return platform.is_focused("main") == true; }));

  // The user goes to a page deeper in the application.
  const std::string deep = session.server->url("/projects/7?tab=2#notes");
  WebKitWebView* main_view = web_view_of(GTK_WINDOW(gtk_application_get_active_window(app)));
  ASSERT_NE(main_view, nullptr);
  webkit_web_view_load_uri(main_view, deep.c_str());
  ASSERT_TRUE(wait_until([&] { return page_loaded(platform, "main", deep) && !webkit_web_view_is_loading(main_view); }));

  const uint32_t first = WINDOW_COUNTER.load();
  std::vector<std::string> expected_group = {"main"};
  for (KeySym key : {XK_t, XK_n}) {
    SCOPED_TRACE(key == XK_t ? "Ctrl+T" : "Ctrl+N");
    const std::string label = window_label(first + static_cast<uint32_t>(expected_group.size()) - 1);
    ASSERT_TRUE(wait_for_settled_focus([&] { return platform.is_focused(expected_group.back()) == true; }));
    session.keyboard->control_and(key);
    ASSERT_TRUE(wait_until([&] { return platform.has_window(label); })) << label;
    expected_group.push_back(label);
    EXPECT_TRUE(wait_until([&] { return page_loaded(platform, label, deep); }))
        << platform.current_url(label).value_or("");
    EXPECT_EQ(platform.tab_group(label), expected_group);
    EXPECT_TRUE(wait_until([&] { return platform.is_focused(label) == true; }));
    EXPECT_EQ(count_toplevels(GTK_TYPE_APPLICATION_WINDOW), 1);
  }

  // Each tab shows its own title; the toplevel shows the selected tab's.
  const std::string newest = expected_group.back();
  platform.set_title("main", "Projects");
  platform.set_title(newest, "Notes");
  GtkWindow* toplevel = GTK_WINDOW(gtk_application_get_active_window(app));
  EXPECT_STREQ(gtk_window_get_title(toplevel), "Notes");
  EXPECT_EQ(platform.title("main"), "Projects");

  // Ctrl+W closes the focused tab alone; the last one ends the program.
  for (size_t open = expected_group.size(); open > 0; --open) {
    SCOPED_TRACE("tabs open: " + std::to_string(open));
    ASSERT_TRUE(wait_for_settled_focus([&] {
      for (const std::string& label : platform.window_labels()) {
        if (platform.is_focused(label) == true) return true;
      }
      return false;
    }));
    session.keyboard->control_and(XK_w);
    if (open == 1) {
      EXPECT_TRUE(wait_until([&] { return platform.window_labels().empty(); }));
      break;
    }
    ASSERT_TRUE(wait_until([&] { return platform.window_labels().size() == open - 1; }));
    EXPECT_EQ(platform.tab_group(platform.window_labels().front()).size(), open - 1);
  }
}

TEST(AppMenuTabs, CtrlTAndCtrlNOpenTheFocusedPageAsTabsAndClosingTheLastTabEndsTheProgram) {
  KeyboardPresser keyboard;
  ASSERT_TRUE(keyboard.available()) << "libXtst.so.6 is missing";
  auto server = LoopbackHttpServer::start([](const HttpRequest&) { return HttpResponse{200, "text/html", kPage}; });
  ASSERT_TRUE(server) << server.error().message;
  auto platform = platform::make_gtk_platform({.application_id = "com.lomis.desktop.e2e.menu"});
  Session session{platform.get(), server->get(), &keyboard};

  g_idle_add(
      [](gpointer data) {
        auto& session = *static_cast<Session*>(data);
        drive(session);
        // A failure above leaves windows open: end the program anyway.
        if (!session.platform->window_labels().empty()) session.platform->request_exit(3);
        return G_SOURCE_REMOVE;
      },
      &session);
  guint watchdog = g_timeout_add_seconds(
      120,
      [](gpointer data) {
        static_cast<platform::Platform*>(data)->request_exit(124);
        return G_SOURCE_REMOVE;
      },
      platform.get());

  std::string address = (*server)->url("/");
  int code = run_app(*platform, [&] { return local_app_settings(address); });
  g_source_remove(watchdog);
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace lomis::testing
