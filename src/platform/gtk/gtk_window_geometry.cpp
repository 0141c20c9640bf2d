/*
 * Computes window geometry, window states and monitor records in physical pixels. It combines
 * GTK's logical sizes with the surface scale factor and, on X11, with the X server's answers for
 * positions, frame extents, the primary monitor and the pointer. Each per-window helper goes
 * through surface_of, which yields a surface only for a realized toplevel. An unrealized window
 * therefore gets scale 1, no frame and a default-constructed origin. Non-X11 surfaces fall back in
 * the same way for everything only X can tell, and pointer_position returns nothing.
 */
#include "platform/gtk/gtk_window_geometry.h"

#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>

#include <string>

namespace lomis::platform::gtk {
namespace {

// Null when the window has no toplevel or the toplevel is not yet realized; callers take that to
// mean nothing is known yet.
GdkSurface* surface_of(const NativeWindow& window) {
  GtkWindow* toplevel = window.toplevel();
  if (toplevel == nullptr || !gtk_widget_get_realized(GTK_WIDGET(toplevel))) return nullptr;
  return gtk_native_get_surface(GTK_NATIVE(toplevel));
}

double scale_of(const NativeWindow& window) {
  GdkSurface* surface = surface_of(window);
  // Falls back to scale 1 without a surface, so sizes then come out in logical pixels.
  return surface != nullptr ? gdk_surface_get_scale_factor(surface) : 1.0;
}

bool on_x11(GdkSurface* surface) { return surface != nullptr && GDK_IS_X11_SURFACE(surface); }

// The X window's origin on the root window, in X (physical) pixels.
std::optional<Position> x11_origin(GdkSurface* surface) {
  if (!on_x11(surface)) return std::nullopt;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  ::Window xid = gdk_x11_surface_get_xid(surface);
  ::Window child = 0;
  int x = 0;
  int y = 0;
  // Translating the window's own (0, 0) into root-window coordinates gives its absolute origin
  // even when a window manager frame is its parent. If the translation fails, for example because
  // the window is on another screen, no origin is returned.
  if (!XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child)) return std::nullopt;
  return Position{static_cast<double>(x), static_cast<double>(y)};
}

// The frame a window manager draws around the window: left, right, top, bottom.
struct FrameExtents {
  long left = 0;
  long right = 0;
  long top = 0;
  long bottom = 0;
};

FrameExtents x11_frame_extents(GdkSurface* surface) {
  FrameExtents extents;
  if (!on_x11(surface)) return extents;
  GdkDisplay* gdk_display = gdk_surface_get_display(surface);
  Display* display = gdk_x11_display_get_xdisplay(gdk_display);
  Atom property = gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_FRAME_EXTENTS");
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // Asks for exactly four 32-bit cardinals from offset 0. If the property is missing, has another
  // type or format, or holds fewer values, all extents stay zero, which means no frame.
  int status = XGetWindowProperty(display, gdk_x11_surface_get_xid(surface), property, 0, 4, False, XA_CARDINAL,
                                  &type, &format, &count, &remaining, &data);
  if (status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data != nullptr) {
    // Format 32 properties arrive as longs, whatever the size of a long.
    const long* values = reinterpret_cast<const long*>(data);
    extents = FrameExtents{values[0], values[1], values[2], values[3]};
  }
  // XGetWindowProperty can hand back data even when the checks above reject it, so the data is
  // freed whether or not it was used.
  if (data != nullptr) XFree(data);
  return extents;
}

Size scaled(double width, double height, double scale) { return Size{width * scale, height * scale}; }

// GDK gives monitor geometry in logical pixels, and each field is multiplied by that monitor's own
// scale. For example, a 1920x1080 logical monitor at (1920, 0) with scale 2 becomes position
// (3840, 0) and size 3840x2160. The work area starts as the full area and is narrowed to the X11
// work area only on X11.
Monitor monitor_record(GdkMonitor* monitor) {
  double scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  GdkRectangle work = area;
  if (GDK_IS_X11_MONITOR(monitor)) gdk_x11_monitor_get_workarea(monitor, &work);
  Monitor record;
  const char* connector = gdk_monitor_get_connector(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // The connector name is preferred over the model; if neither is known, the name keeps its
  // default value.
  if (connector != nullptr) {
    record.name = connector;
  } else if (model != nullptr) {
    record.name = model;
  }
  record.position = Position{area.x * scale, area.y * scale};
  record.size = scaled(area.width, area.height, scale);
  record.work_area_position = Position{work.x * scale, work.y * scale};
  record.work_area_size = scaled(work.width, work.height, scale);
  record.scale_factor = scale;
  return record;
}

}  // namespace

// The inner size comes from the window's own inner_size and the scale, so it is computed even when
// there is no toplevel.
WindowGeometry window_geometry(const NativeWindow& window) {
  WindowGeometry geometry;
  double scale = scale_of(window);
  geometry.scale_factor = scale;
  geometry.inner_size = scaled(window.inner_size().width, window.inner_size().height, scale);
  GtkWindow* toplevel = window.toplevel();
  // Without a toplevel only the scale and the inner size are filled in; every other field keeps
  // its default.
  if (toplevel == nullptr) return geometry;

  GdkSurface* surface = surface_of(window);
  // Client-side decorations put an invisible margin (the shadow) around the window inside
  // its surface; the window proper starts after it.
  double margin_left = 0;
  double margin_top = 0;
  if (surface != nullptr) gtk_native_get_surface_transform(GTK_NATIVE(toplevel), &margin_left, &margin_top);
  FrameExtents frame = x11_frame_extents(surface);
  double width = gtk_widget_get_width(GTK_WIDGET(toplevel));
  double height = gtk_widget_get_height(GTK_WIDGET(toplevel));
  // The frame extents are already physical pixels, so they are added after the widget size is
  // scaled. For example, an 800x600 toplevel at scale 2 with extents left 1, right 1, top 30,
  // bottom 1 has an outer size of 1602x1231.
  geometry.outer_size =
      Size{width * scale + static_cast<double>(frame.left + frame.right), height * scale + static_cast<double>(frame.top + frame.bottom)};

  Position window_origin;
  if (auto origin = x11_origin(surface)) {
    // The client-side margin is logical and is scaled to physical pixels to match the X origin.
    // For example, an X origin of (100, 50) with a margin of (12, 8) at scale 2 gives a window
    // origin of (124, 66).
    window_origin = Position{origin->x + margin_left * scale, origin->y + margin_top * scale};
  }
  // The outer position steps back from the window origin over the frame's left and top edges.
  geometry.outer_position = Position{window_origin.x - static_cast<double>(frame.left),
                                     window_origin.y - static_cast<double>(frame.top)};
  geometry.inner_position = window_origin;
  if (WebKitWebView* view = window.web_view()) {
    double x = 0;
    double y = 0;
    // A tab in the background has no place of its own: it is where the shown tab is.
    if (gtk_widget_get_mapped(GTK_WIDGET(view)) &&
        gtk_widget_translate_coordinates(GTK_WIDGET(view), GTK_WIDGET(toplevel), 0, 0, &x, &y)) {
      // The view's offset inside the toplevel, such as below a header bar or tab bar, is logical
      // and is scaled like the rest.
      geometry.inner_position = Position{window_origin.x + x * scale, window_origin.y + y * scale};
    }
  }
  return geometry;
}

// Without a surface the GDK state is empty, so minimized and always_on_top read false; every other
// flag comes straight from GtkWindow or the widget and needs no surface.
WindowStates window_states(const NativeWindow& window) {
  WindowStates states;
  GtkWindow* toplevel = window.toplevel();
  if (toplevel == nullptr) return states;
  GdkSurface* surface = surface_of(window);
  GdkToplevelState state = surface != nullptr && GDK_IS_TOPLEVEL(surface)
                               ? gdk_toplevel_get_state(GDK_TOPLEVEL(surface))
                               : static_cast<GdkToplevelState>(0);
  states.fullscreen = gtk_window_is_fullscreen(toplevel);
  states.minimized = (state & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
  states.maximized = gtk_window_is_maximized(toplevel);
  states.focused = window.is_focused();
  states.decorated = gtk_window_get_decorated(toplevel);
  states.resizable = gtk_window_get_resizable(toplevel);
  // GTK lets the user maximize exactly the windows that can be resized.
  states.maximizable = states.resizable;
  // Set true for every window with a toplevel; nothing here asks the window manager.
  states.minimizable = true;
  states.closable = gtk_window_get_deletable(toplevel);
  states.visible = gtk_widget_get_visible(GTK_WIDGET(toplevel));
  states.enabled = gtk_widget_get_sensitive(GTK_WIDGET(toplevel));
  states.always_on_top = (state & GDK_TOPLEVEL_STATE_ABOVE) != 0;
  return states;
}

// The size is computed the same way as window_geometry's inner_size, so the two agree for the same
// window.
std::pair<Position, Size> webview_bounds(const NativeWindow& window) {
  double scale = scale_of(window);
  return {Position{}, scaled(window.inner_size().width, window.inner_size().height, scale)};
}

std::vector<Monitor> all_monitors() {
  std::vector<Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return monitors;
  GListModel* list = gdk_display_get_monitors(display);
  // g_list_model_get_item returns a new reference, which is dropped once the record has been
  // copied out.
  for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
    auto* monitor = GDK_MONITOR(g_list_model_get_item(list, i));
    monitors.push_back(monitor_record(monitor));
    g_object_unref(monitor);
  }
  return monitors;
}

std::optional<Monitor> primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  // Only on X11 is a primary monitor asked for here; every other display goes straight to the
  // fallback below.
  if (GDK_IS_X11_DISPLAY(display)) {
    if (GdkMonitor* monitor = gdk_x11_display_get_primary_monitor(display)) return monitor_record(monitor);
  }
  // A desktop that names no primary monitor: the first one stands in for it.
  std::vector<Monitor> monitors = all_monitors();
  if (monitors.empty()) return std::nullopt;
  return monitors.front();
}

std::optional<Monitor> monitor_of(const NativeWindow& window) {
  GdkSurface* surface = surface_of(window);
  if (surface == nullptr) return std::nullopt;
  // A surface that GDK places on no monitor yields nothing rather than a guess.
  GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
  if (monitor == nullptr) return std::nullopt;
  return monitor_record(monitor);
}

std::optional<Position> pointer_position() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  ::Window root = 0;
  ::Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int window_x = 0;
  int window_y = 0;
  unsigned int mask = 0;
  // The query is made against the root window, so root_x and root_y are absolute physical
  // coordinates. XQueryPointer returns false when the pointer is on another screen, and then there
  // is no position.
  if (!XQueryPointer(xdisplay, DefaultRootWindow(xdisplay), &root, &child, &root_x, &root_y, &window_x, &window_y,
                     &mask)) {
    return std::nullopt;
  }
  return Position{static_cast<double>(root_x), static_cast<double>(root_y)};
}

}  // namespace lomis::platform::gtk
