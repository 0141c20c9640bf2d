#pragma once
// Helpers for tests that drive the real GTK backend: waiting inside the event loop, finding
// the toolkit's own widgets, running page script and reading pixels off the X screen.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace lomis::testing {

using namespace std::chrono_literals;

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const Rgb&) const = default;
};
std::string to_string(const Rgb& rgb);

// Runs the loop, calls `script` once it is ready and ends the loop with `exit_code` when
// the script returns (also when a fatal assertion left it early). Returns run's result.
int run_script(platform::Platform& platform, const std::function<void()>& script, int exit_code = 0);

// Spins the main loop until `done` holds or `timeout` passes; returns the last `done`.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);
// Spins the main loop for `duration`.
void spin_for(std::chrono::milliseconds duration);

// The toplevel whose title is `title`, if one is open.
GtkWindow* find_toplevel(const std::string& title);
// All open toplevels of a type, such as GTK_TYPE_FILE_CHOOSER_DIALOG.
int count_toplevels(GType type);
GtkWindow* find_toplevel_of_type(GType type);
WebKitWebView* web_view_of(GtkWindow* window);

// Evaluates `script` in the page and returns its value as JSON text, or an error message
// prefixed with "error: ".
std::string evaluate(WebKitWebView* view, const std::string& script);

// The colour the X server shows at a point of a widget (widget coordinates).
std::optional<Rgb> screen_pixel(GtkWidget* widget, double x, double y);
// The centre of a window's header bar as it appears on screen.
std::optional<Rgb> titlebar_pixel(GtkWindow* window);

// The window manager's view of a toplevel: its size and the smallest size it allows.
struct X11Geometry {
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};
std::optional<X11Geometry> x11_geometry(GtkWindow* window);
// Asks the X server, as a client other than GTK would, to resize the toplevel.
void x11_request_resize(GtkWindow* window, int width, int height);

}  // namespace lomis::testing
