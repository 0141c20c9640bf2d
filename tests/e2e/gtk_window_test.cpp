// Windows of the GTK backend as the user and the page see them.

#include <cmath>
#include <vector>

#include "gtk_backend_fixture.h"

namespace lomis::testing {
namespace {

using platform::Color;
using platform::Size;

bool has_label_with_text(GtkWidget* widget, const std::string& text) {
  if (GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget)) && gtk_widget_get_mapped(widget)) {
    return true;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (has_label_with_text(child, text)) return true;
  }
  return false;
}

int count_requests(const LoopbackHttpServer& server, const std::string& path) {
  int count = 0;
  for (const HttpRequest& request : server.requests()) count += request.path == path ? 1 : 0;
  return count;
}

TEST_F(GtkBackendTest, PageSeesTheUserAgentAndInitScriptsRunFirstInOrderInTheTopFrameOnly) {
  auto options = window_options("main", "/", "init scripts");
  options.user_agent = "LomisE2E/1.0 (exact agent; X11) Probe/42";
  options.init_scripts = {"(window.initOrder = window.initOrder || []).push('first');",
                          "(window.initOrder = window.initOrder || []).push('second');"};

  int code = run_script(*platform_, [&] {
    ASSERT_TRUE(platform_->create_window(options));
    ASSERT_TRUE(wait_until([&] { return server_->first_request("/report/top") && server_->first_request("/report/frame"); }));
    // Every load runs the scripts again, once each.
    webkit_web_view_reload(web_view_of(find_toplevel("init scripts")));
    ASSERT_TRUE(wait_until([&] { return count_requests(*server_, "/report/top") == 2; }));
  });
  ASSERT_EQ(code, 0);

  for (const HttpRequest& request : server_->requests()) {
    if (request.path == "/" || request.path == "/frame") {
      EXPECT_EQ(request.headers.at("user-agent"), options.user_agent) << request.path;
    }
    // The page's first script saw both init scripts' work, so they ran at document start.
    if (request.path == "/report/top") {
      EXPECT_EQ(query_value(request.query, "order"), R"(["first","second"])");
    }
    if (request.path == "/report/frame") {
      EXPECT_EQ(query_value(request.query, "order"), "null");
    }
  }
}

TEST_F(GtkBackendTest, NewWindowIsShownFocusedAndReportsItsOptions) {
  auto options = window_options("main", "/plain", "shown");
  options.inner_size = {900, 700};
  options.min_inner_size = Size{640, 480};

  run_script(*platform_, [&] {
    ASSERT_TRUE(platform_->create_window(options));
    GtkWindow* window = wait_for_loaded_window("shown");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(wait_until([&] { return gtk_window_is_active(window); }, 5s)) << "the new window has no focus";
    EXPECT_EQ(platform_->window_labels(), std::vector<std::string>{"main"});
    EXPECT_EQ(platform_->current_url("main"), server_->url("/plain"));
    EXPECT_EQ(platform_->title("main"), "shown");
    EXPECT_EQ(platform_->inner_size("main"), (Size{900, 700}));
    EXPECT_EQ(platform_->min_inner_size("main"), (Size{640, 480}));
    EXPECT_EQ(platform_->is_maximized("main"), false);
    EXPECT_TRUE(platform_->has_native_window("main"));
    EXPECT_EQ(platform_->current_url("other"), std::nullopt);
  });
}

TEST_F(GtkBackendTest, WindowCannotBeResizedBelowItsMinimumInnerSize) {
  auto options = window_options("main", "/plain", "minimum");
  options.inner_size = {900, 700};
  options.min_inner_size = Size{640, 480};

  run_script(*platform_, [&] {
    ASSERT_TRUE(platform_->create_window(options));
    GtkWindow* window = wait_for_loaded_window("minimum");
    ASSERT_NE(window, nullptr);
    int header = gtk_widget_get_height(gtk_window_get_titlebar(window));

    // A resize above the minimum goes through, so the refusal below is not a dead channel.
    x11_request_resize(window, 1000, 800);
    ASSERT_TRUE(wait_until([&] { return x11_geometry(window).value_or(X11Geometry{}).width == 1000; }, 5s));

    x11_request_resize(window, 200, 150);
    wait_until([&] { return x11_geometry(window).value_or(X11Geometry{}).width != 1000; }, 5s);
    spin_for(300ms);
    auto geometry = x11_geometry(window);
    ASSERT_TRUE(geometry);
    EXPECT_GE(geometry->min_width, 640);
    EXPECT_GE(geometry->min_height, 480 + header);
    EXPECT_GE(geometry->width, 640);
    EXPECT_GE(geometry->height, 480 + header);
    // The window manager stopped at the limit: the web view is exactly its minimum.
    EXPECT_EQ(platform_->inner_size("main"), (Size{640, 480}));
  });
}

TEST_F(GtkBackendTest, TitleIsListedByTheDesktopAndDrawnInTheTitleBarOnlyWhenNotHidden) {
  struct Case {
    std::string label;
    bool title_hidden;
  };
  const Case cases[] = {{"hidden", true}, {"drawn", false}};

  run_script(*platform_, [&] {
    for (const Case& c : cases) {
      auto options = window_options(c.label, "/plain", "first " + c.label);
      options.title_hidden = c.title_hidden;
      ASSERT_TRUE(platform_->create_window(options));
      GtkWindow* window = wait_for_loaded_window("first " + c.label);
      ASSERT_NE(window, nullptr);

      ASSERT_TRUE(platform_->set_title(c.label, "page title " + c.label));
      EXPECT_EQ(platform_->title(c.label), "page title " + c.label);
      EXPECT_STREQ(gtk_window_get_title(window), ("page title " + c.label).c_str());
      spin_for(100ms);
      EXPECT_EQ(has_label_with_text(gtk_window_get_titlebar(window), "page title " + c.label), !c.title_hidden)
          << c.label;
    }
  });
}

TEST_F(GtkBackendTest, TitleBarStripShowsEachWindowsBackgroundColour) {
  const Color dark{28 / 255.0, 33 / 255.0, 39 / 255.0, 1};
  const Color light{246 / 255.0, 247 / 255.0, 249 / 255.0, 1};
  // Out-of-range and non-numeric components are clamped on the way to the screen.
  const Color unclamped{1.7, -0.4, std::nan(""), 1};

  run_script(*platform_, [&] {
    for (const char* label : {"a", "b"}) {
      auto options = window_options(label, "/plain", std::string("colour ") + label);
      options.title_hidden = true;
      ASSERT_TRUE(platform_->create_window(options));
      ASSERT_TRUE(platform_->set_titlebar_transparent(label));
      ASSERT_TRUE(platform_->clear_full_size_content(label));
    }
    GtkWindow* a = wait_for_loaded_window("colour a");
    GtkWindow* b = wait_for_loaded_window("colour b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    ASSERT_TRUE(platform_->set_background_color("a", dark));
    ASSERT_TRUE(platform_->set_background_color("b", light));
    EXPECT_TRUE(wait_until([&] { return titlebar_pixel(a) == Rgb{28, 33, 39}; }, 5s))
        << to_string(titlebar_pixel(a).value_or(Rgb{-1, -1, -1}));
    EXPECT_TRUE(wait_until([&] { return titlebar_pixel(b) == Rgb{246, 247, 249}; }, 5s))
        << to_string(titlebar_pixel(b).value_or(Rgb{-1, -1, -1}));

    ASSERT_TRUE(platform_->set_background_color("a", unclamped));
    EXPECT_TRUE(wait_until([&] { return titlebar_pixel(a) == Rgb{255, 0, 0}; }, 5s))
        << to_string(titlebar_pixel(a).value_or(Rgb{-1, -1, -1}));
    EXPECT_EQ(titlebar_pixel(b), (Rgb{246, 247, 249})) << "a colour leaked into another window";

    EXPECT_FALSE(platform_->set_background_color("missing", dark));
  });
}

TEST_F(GtkBackendTest, DuplicateLabelFailsAndLeavesTheOpenWindowUntouched) {
  run_script(*platform_, [&] {
    ASSERT_TRUE(platform_->create_window(window_options("main", "/plain", "original")));
    GtkWindow* original = wait_for_loaded_window("original");
    ASSERT_NE(original, nullptr);

    auto second = platform_->create_window(window_options("main", "/", "intruder"));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "a window with label `main` already exists");

    spin_for(300ms);
    EXPECT_EQ(platform_->window_labels(), std::vector<std::string>{"main"});
    EXPECT_EQ(find_toplevel("intruder"), nullptr);
    EXPECT_EQ(count_toplevels(GTK_TYPE_APPLICATION_WINDOW), 1);
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(original)));
    EXPECT_EQ(platform_->title("main"), "original");
    EXPECT_EQ(platform_->current_url("main"), server_->url("/plain"));
    EXPECT_EQ(server_->first_request("/"), std::nullopt) << "the refused window loaded its page";
  });
}

TEST_F(GtkBackendTest, WindowCannotBeCreatedBeforeTheLoopRuns) {
  auto created = platform_->create_window(window_options("main", "/plain", "early"));
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message, "windows can be created only while the event loop runs");
}

TEST_F(GtkBackendTest, MaximizedWindowFillsTheScreenAndOthersKeepTheirSize) {
  run_script(*platform_, [&] {
    auto maximized = window_options("main", "/plain", "maximized");
    maximized.maximized = true;
    ASSERT_TRUE(platform_->create_window(maximized));
    ASSERT_TRUE(platform_->create_window(window_options("second", "/plain", "normal")));
    GtkWindow* big = wait_for_loaded_window("maximized");
    GtkWindow* normal = wait_for_loaded_window("normal");
    ASSERT_NE(big, nullptr);
    ASSERT_NE(normal, nullptr);

    EXPECT_TRUE(wait_until([&] { return platform_->is_maximized("main") == true; }, 5s));
    EXPECT_EQ(x11_geometry(big).value_or(X11Geometry{}).width, 1920);
    EXPECT_EQ(platform_->is_maximized("second"), false);
    EXPECT_EQ(platform_->inner_size("second"), (Size{800, 600}));
  });
}

}  // namespace
}  // namespace lomis::testing
