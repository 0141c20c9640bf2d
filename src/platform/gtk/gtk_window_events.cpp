/*
 * Collects hints that a window may have changed and turns them into window events by comparing
 * each watched window with what was last reported for it. The hints come from X configure events,
 * GTK settings, the desktop portal and signals on each window. Geometry hints are merged into one
 * timeout of kSettleMs and theme hints into one idle callback. Each callback clears its source id
 * before it runs, so a hint raised during the check schedules a new one. Signal handlers hold a
 * heap-allocated weak_ptr that the connection's destroy notify frees, so a hint arriving after the
 * source is gone does nothing. check_now reports only for windows passed to watch and not yet
 * forgotten.
 */
#include "platform/gtk/gtk_window_events.h"

#include <gdk/x11/gdkx.h>
#include <X11/Xlib.h>

#include "platform/gtk/gtk_dark_preference.h"
#include "platform/gtk/gtk_window_geometry.h"

namespace lomis::platform::gtk {
namespace {

// Long enough for GTK to lay the window out after the X server reported a new size, short
// enough that the page hears of it while the user is still resizing.
constexpr guint kSettleMs = 30;

using WeakSource = std::weak_ptr<WindowEventSource>;

// Each connection gets its own heap copy, because each destroy notify frees exactly the one it was
// given; sharing one copy would free it more than once.
WeakSource* new_weak(const std::shared_ptr<WindowEventSource>& source) { return new WeakSource(source); }

// Destroy notify for a GSignal connection: it runs when the handler is disconnected or its
// instance is finalized.
void delete_weak(gpointer data, GClosure*) { delete static_cast<WeakSource*>(data); }

}  // namespace

// start needs shared_from_this, so it can only run once the shared_ptr owns the object; that is
// why the constructor is private and the setup happens here.
std::shared_ptr<WindowEventSource> WindowEventSource::create(OpenWindows windows, Send send) {
  std::shared_ptr<WindowEventSource> source(new WindowEventSource(std::move(windows), std::move(send)));
  source->start();
  return source;
}

// The dark preference read here is the baseline, so the first theme check reports only a real
// change. The X event hook is installed only on an X11 display; on any other backend no configure
// events arrive here.
void WindowEventSource::start() {
  dark_ = desktop_prefers_dark();
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
    // Moves reach GDK only as configure events; GTK itself never tells.
    g_signal_connect_data(display, "xevent", G_CALLBACK(+[](GdkDisplay*, gpointer xevent, gpointer data) -> gboolean {
                            auto* event = static_cast<XEvent*>(xevent);
                            if (event->type == ConfigureNotify) {
                              if (auto source = static_cast<WeakSource*>(data)->lock()) source->schedule_check();
                            }
                            // FALSE lets GDK go on handling the event as usual.
                            return FALSE;
                          }),
                          new_weak(shared_from_this()), delete_weak, G_CONNECT_DEFAULT);
  }
  if (GtkSettings* settings = gtk_settings_get_default()) {
    // Either setting can change what desktop_prefers_dark returns, and both lead to the same
    // single, merged theme check.
    for (const char* signal : {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name"}) {
      g_signal_connect_data(settings, signal, G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                              if (auto source = static_cast<WeakSource*>(data)->lock()) source->schedule_theme_check();
                            }),
                            new_weak(shared_from_this()), delete_weak, G_CONNECT_DEFAULT);
    }
  }
  // Errors are discarded: without a session bus, theme changes from the portal simply go unheard.
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus_ != nullptr) {
    // Subscribes only to the portal's appearance namespace. The callback ignores the signal's
    // payload and just schedules a fresh read of desktop_prefers_dark.
    portal_subscription_ = g_dbus_connection_signal_subscribe(
        bus_, nullptr, "org.freedesktop.portal.Settings", "SettingChanged", "/org/freedesktop/portal/desktop",
        "org.freedesktop.appearance", G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
          if (auto source = static_cast<WeakSource*>(data)->lock()) source->schedule_theme_check();
        },
        new_weak(shared_from_this()), [](gpointer data) { delete static_cast<WeakSource*>(data); });
  }
}

// Pending timeout and idle sources hold a raw this pointer, so they are removed here before it
// dangles. Signal handlers are left connected: their weak pointers no longer lock, so they do
// nothing.
WindowEventSource::~WindowEventSource() {
  if (check_source_ != 0) g_source_remove(check_source_);
  if (theme_source_ != 0) g_source_remove(theme_source_);
  if (bus_ != nullptr) {
    if (portal_subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, portal_subscription_);
    g_object_unref(bus_);
  }
}

// Nothing disconnects these handlers; each lives until its instance is finalized, and a signal
// after this object is gone finds an expired weak pointer.
void WindowEventSource::connect_check(gpointer instance, const char* signal) {
  // Swapped, so that the data comes first whatever the signal's own arguments are.
  g_signal_connect_data(instance, signal, G_CALLBACK(+[](gpointer data) {
                          if (auto source = static_cast<WeakSource*>(data)->lock()) source->schedule_check();
                        }),
                        new_weak(shared_from_this()), delete_weak, G_CONNECT_SWAPPED);
}

// Seeding reported_ with the window's present state means the first check reports only later
// changes, never a resize or move that did not happen. Surface signals are connected only if the
// toplevel already has a surface; a window watched before it is realized gets no layout or
// scale-factor hints from it.
void WindowEventSource::watch(NativeWindow& window) {
  reported_[window.label()] = current(window);
  if (GtkWindow* toplevel = window.toplevel()) {
    for (const char* signal : {"notify::is-active", "notify::default-width", "notify::default-height",
                               "notify::maximized", "notify::fullscreened"}) {
      connect_check(toplevel, signal);
    }
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(toplevel))) {
      connect_check(surface, "layout");
      connect_check(surface, "notify::scale-factor");
    }
  }
  // A tab shown or hidden: the focus moves between the windows of one toplevel.
  if (WebKitWebView* view = window.web_view()) {
    connect_check(view, "map");
    connect_check(view, "unmap");
  }
}

// After this, check_now skips the label even while windows_ still lists it.
void WindowEventSource::forget(const std::string& label) { reported_.erase(label); }

WindowEventSource::Reported WindowEventSource::current(const NativeWindow& window) const {
  WindowGeometry geometry = window_geometry(window);
  return Reported{geometry.inner_size, geometry.outer_position, geometry.scale_factor, window.is_focused()};
}

// While a check is pending, further hints fall into it. For example, twenty configure events
// within 30 ms lead to a single comparison.
void WindowEventSource::schedule_check() {
  if (check_source_ != 0) return;
  check_source_ = g_timeout_add(kSettleMs, +[](gpointer data) -> gboolean {
    auto* source = static_cast<WindowEventSource*>(data);
    // Cleared before the check so that a hint raised by an event handler during the check
    // schedules a new one instead of being lost.
    source->check_source_ = 0;
    source->check_now();
    return G_SOURCE_REMOVE;
  }, this);
}

void WindowEventSource::check_now() {
  // A pending timer is cancelled because this comparison already covers it.
  if (check_source_ != 0) {
    g_source_remove(check_source_);
    check_source_ = 0;
  }
  // Kept alive in case a page's answer to an event ends the platform.
  std::shared_ptr<WindowEventSource> keep = shared_from_this();
  std::vector<WindowEvent> events;
  // Blurs first: the page of the window that lost the focus hears of it before the other
  // page hears that it gained it.
  std::vector<WindowEvent> focus_gains;
  // Windows that were never watched, or were forgotten, have no entry and are skipped.
  for (NativeWindow* window : windows_()) {
    auto it = reported_.find(window->label());
    if (it == reported_.end()) continue;
    Reported now = current(*window);
    Reported& before = it->second;
    const std::string& label = window->label();
    // A scale change also changes the physical inner size. It is therefore sent as one
    // scale_changed event that carries the new size, not as a separate resize.
    if (now.scale_factor != before.scale_factor) {
      events.push_back(WindowEvent{.kind = WindowEventKind::scale_changed, .label = label, .size = now.inner_size,
                                   .scale_factor = now.scale_factor});
    } else if (now.inner_size != before.inner_size) {
      events.push_back(WindowEvent{.kind = WindowEventKind::resized, .label = label, .size = now.inner_size});
    }
    if (now.outer_position != before.outer_position) {
      events.push_back(WindowEvent{.kind = WindowEventKind::moved, .label = label, .position = now.outer_position});
    }
    if (now.focused != before.focused) {
      WindowEvent focus{.kind = now.focused ? WindowEventKind::focused : WindowEventKind::blurred, .label = label};
      (now.focused ? focus_gains : events).push_back(focus);
    }
    // The new state becomes the baseline before any event is sent.
    before = now;
  }
  // For example, if focus moves from window a to b within one check, the page sees blurred(a) and
  // then focused(b), whatever order windows_ returned them in.
  events.insert(events.end(), focus_gains.begin(), focus_gains.end());
  // Sent only after the comparison loop, so a handler that calls watch or forget cannot change
  // reported_ while it is being walked.
  for (const WindowEvent& event : events) send_(event);
}

void WindowEventSource::schedule_theme_check() {
  if (theme_source_ != 0) return;
  // An idle callback, not a timer: theme notifications need no settling delay, only merging when
  // several arrive together.
  theme_source_ = g_idle_add(+[](gpointer data) -> gboolean {
    auto* source = static_cast<WindowEventSource*>(data);
    source->theme_source_ = 0;
    source->check_theme();
    return G_SOURCE_REMOVE;
  }, this);
}

void WindowEventSource::check_theme() {
  bool dark = desktop_prefers_dark();
  // Nothing is sent if the preference flipped and flipped back before the idle callback ran, or if
  // only the theme name changed and the dark preference did not.
  if (dark == dark_) return;
  dark_ = dark;
  std::shared_ptr<WindowEventSource> keep = shared_from_this();
  // Labels are copied before any event is sent, because a handler may close a window and its
  // NativeWindow pointer would then no longer be usable.
  std::vector<std::string> labels;
  for (NativeWindow* window : windows_()) labels.push_back(window->label());
  for (const std::string& label : labels) {
    send_(WindowEvent{.kind = WindowEventKind::theme_changed, .label = label, .dark = dark});
  }
}

}  // namespace lomis::platform::gtk
