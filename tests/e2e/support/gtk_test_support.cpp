/*
 * Test helpers for the GTK backend that work inside the toolkit's main loop. wait_until drives the
 * default main context one iteration at a time, and spin_for and evaluate build on it, so they run
 * on the caller's thread while the loop is live. The toplevel lookups walk GTK's list of open
 * toplevels. The pixel and geometry readers map a widget to its X11 Display and window through
 * x11_target and then query the X server directly, so they give nothing on other GDK backends.
 */
#include "gtk_test_support.h"

// Xlib defines a macro named Status: it comes after every project header.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

#include <cmath>
#include <memory>

namespace lomis::testing {
namespace {

// Returning G_SOURCE_CONTINUE keeps the 10 ms timer firing until wait_until removes it.
gboolean keep_waking(gpointer) { return G_SOURCE_CONTINUE; }

struct X11Target {
  Display* display = nullptr;
  Window window = 0;
  GdkDisplay* gdk_display = nullptr;
};

// Empty when the widget is not yet inside a native or its surface is not an X11 one, as under
// Wayland.
std::optional<X11Target> x11_target(GtkWidget* widget) {
  GtkNative* native = gtk_widget_get_native(widget);
  if (native == nullptr) return std::nullopt;
  GdkSurface* surface = gtk_native_get_surface(native);
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
  GdkDisplay* display = gdk_surface_get_display(surface);
  return X11Target{gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface), display};
}

// Scales one channel to 0..255 using its mask. Example: mask 0xff0000 and pixel 0x336699 give
// shift 16, max 255 and red 0x33 = 51; a 16-bit mask 0xf800 gives shift 11 and max 31, so all red
// bits set yield 31 * 255 / 31 = 255.
int channel_from_mask(unsigned long pixel, unsigned long mask) {
  // A zero mask would make the shift loop run forever, so that channel reads as 0.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  unsigned long max = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

std::string to_string(const Rgb& rgb) {
  return "rgb(" + std::to_string(rgb.red) + "," + std::to_string(rgb.green) + "," + std::to_string(rgb.blue) + ")";
}

// The script runs inside run's callback, so the loop is live while it waits, and request_exit
// follows however the script returns.
int run_script(platform::Platform& platform, const std::function<void()>& script, int exit_code) {
  return platform.run([&] {
    script();
    platform.request_exit(exit_code);
  });
}

// done is tested before the first iteration, so a condition that already holds returns at once
// without touching the loop.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // A timer keeps the iteration from sleeping past the deadline when nothing else happens.
  guint waker = g_timeout_add(10, keep_waking, nullptr);
  bool finished = done();
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    // With may_block TRUE the iteration sleeps until some source is ready; the waker bounds that
    // sleep to about 10 ms so the deadline gets checked.
    g_main_context_iteration(nullptr, TRUE);
    finished = done();
  }
  g_source_remove(waker);
  return finished;
}

void spin_for(std::chrono::milliseconds duration) {
  // A condition that never holds makes wait_until spin until the timeout.
  wait_until([] { return false; }, duration);
}

GtkWindow* find_toplevel(const std::string& title) {
  GListModel* toplevels = gtk_window_get_toplevels();
  GtkWindow* found = nullptr;
  // get_item returns a new reference that is dropped at once, so the returned window carries no
  // reference from this function; the loop stops at the first match.
  for (guint i = 0; i < g_list_model_get_n_items(toplevels) && found == nullptr; ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    const char* window_title = gtk_window_get_title(window);
    if (window_title != nullptr && title == window_title) found = window;
    g_object_unref(window);
  }
  return found;
}

int count_toplevels(GType type) {
  GListModel* toplevels = gtk_window_get_toplevels();
  int count = 0;
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    GObject* window = G_OBJECT(g_list_model_get_item(toplevels, i));
    // g_type_is_a also counts windows whose type derives from type.
    if (g_type_is_a(G_OBJECT_TYPE(window), type)) ++count;
    g_object_unref(window);
  }
  return count;
}

GtkWindow* find_toplevel_of_type(GType type) {
  GListModel* toplevels = gtk_window_get_toplevels();
  GtkWindow* found = nullptr;
  for (guint i = 0; i < g_list_model_get_n_items(toplevels) && found == nullptr; ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    if (g_type_is_a(G_OBJECT_TYPE(window), type)) found = window;
    g_object_unref(window);
  }
  return found;
}

WebKitWebView* web_view_of(GtkWindow* window) {
  GtkWidget* child = window != nullptr ? gtk_window_get_child(window) : nullptr;
  // Only a window whose direct child is the web view qualifies; a web view nested deeper gives
  // null.
  return child != nullptr && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

std::string evaluate(WebKitWebView* view, const std::string& script) {
  struct Outcome {
    bool done = false;
    std::string text;
  };
  // The outcome is shared with the callback through a heap-held shared_ptr. If wait_until times
  // out and this function returns, a late callback still writes into live memory. The callback
  // takes ownership of that heap pointer and deletes it.
  auto outcome = std::make_shared<Outcome>();
  webkit_web_view_call_async_javascript_function(
      view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Outcome>> holder(static_cast<std::shared_ptr<Outcome>*>(data));
        Outcome& out = **holder;
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          // When finish returns null it has set error, whose message becomes the text.
          out.text = std::string("error: ") + error->message;
          g_error_free(error);
        } else {
          char* json = jsc_value_to_json(value, 0);
          // jsc_value_to_json gives null for values JSON cannot express, such as undefined, hence
          // the fallback.
          out.text = json != nullptr ? json : "undefined";
          g_free(json);
          g_object_unref(value);
        }
        out.done = true;
      },
      new std::shared_ptr<Outcome>(outcome));
  // The page's answer is delivered through the main loop, so it is awaited by spinning that loop
  // for at most 20 s.
  if (!wait_until([&] { return outcome->done; }, 20s)) return "error: the page did not answer";
  return outcome->text;
}

std::optional<Rgb> screen_pixel(GtkWidget* widget, double x, double y) {
  std::optional<X11Target> target = x11_target(widget);
  if (!target) return std::nullopt;
  GtkNative* native = gtk_widget_get_native(widget);
  graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
  graphene_point_t out;
  // Converts widget coordinates into the native's coordinates and returns nothing when GTK cannot
  // relate the two.
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out)) return std::nullopt;
  double surface_x = 0;
  double surface_y = 0;
  // The surface transform is the offset of the native's content inside its surface. Adding it
  // gives surface pixels: a point at (10, 5) in the native with a transform of (12, 12) reads
  // pixel (22, 17).
  gtk_native_get_surface_transform(native, &surface_x, &surface_y);
  int px = static_cast<int>(std::lround(out.x + surface_x));
  int py = static_cast<int>(std::lround(out.y + surface_y));

  // A point outside the window makes XGetImage fail with an X error; the trap ignores that error
  // and the null image is handled below.
  gdk_x11_display_error_trap_push(target->gdk_display);
  // A 1x1 ZPixmap image of all planes holds exactly one pixel value, which the image's masks split
  // into channels.
  XImage* image = XGetImage(target->display, target->window, px, py, 1, 1, AllPlanes, ZPixmap);
  gdk_x11_display_error_trap_pop_ignored(target->gdk_display);
  if (image == nullptr) return std::nullopt;
  unsigned long pixel = XGetPixel(image, 0, 0);
  Rgb rgb{channel_from_mask(pixel, image->red_mask), channel_from_mask(pixel, image->green_mask),
          channel_from_mask(pixel, image->blue_mask)};
  XDestroyImage(image);
  return rgb;
}

std::optional<Rgb> titlebar_pixel(GtkWindow* window) {
  GtkWidget* titlebar = gtk_window_get_titlebar(window);
  if (titlebar == nullptr) return std::nullopt;
  // The centre in titlebar coordinates, e.g. (200, 23) for a 400x46 bar.
  return screen_pixel(titlebar, gtk_widget_get_width(titlebar) / 2.0, gtk_widget_get_height(titlebar) / 2.0);
}

std::optional<X11Geometry> x11_geometry(GtkWindow* window) {
  std::optional<X11Target> target = x11_target(GTK_WIDGET(window));
  if (!target) return std::nullopt;
  XWindowAttributes attributes{};
  XSizeHints hints{};
  long supplied = 0;
  // Both queries run inside one trap, so a window that has already gone yields failure results
  // instead of an X error.
  gdk_x11_display_error_trap_push(target->gdk_display);
  int have_attributes = XGetWindowAttributes(target->display, target->window, &attributes);
  int have_hints = XGetWMNormalHints(target->display, target->window, &hints, &supplied);
  gdk_x11_display_error_trap_pop_ignored(target->gdk_display);
  // Without attributes there is no size; missing hints only leave the minimum at 0.
  if (have_attributes == 0) return std::nullopt;
  X11Geometry geometry{attributes.width, attributes.height, 0, 0};
  // The minimum comes from WM_NORMAL_HINTS only when PMinSize is set; otherwise min_width and
  // min_height stay 0.
  if (have_hints != 0 && (hints.flags & PMinSize) != 0) {
    geometry.min_width = hints.min_width;
    geometry.min_height = hints.min_height;
  }
  return geometry;
}

void x11_request_resize(GtkWindow* window, int width, int height) {
  std::optional<X11Target> target = x11_target(GTK_WIDGET(window));
  if (!target) return;
  // The request goes to the X server without passing through GTK, and XFlush sends it now instead
  // of leaving it in Xlib's output buffer.
  XResizeWindow(target->display, target->window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(target->display);
}

}  // namespace lomis::testing
