#pragma once
// Turns what GTK, the X server and the desktop say about the toplevels into window events
// of logical windows: resized, moved, focused, blurred, scale and theme changes. GTK 4 has
// no move or size-allocate signal, so every hint that something may have changed (a
// configure from the X server, a surface layout, a tab shown or hidden, activation) leads
// to one comparison of each window with what was last reported.

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gtk_window.h"
#include "platform/platform.h"

namespace lomis::platform::gtk {

class WindowEventSource : public std::enable_shared_from_this<WindowEventSource> {
 public:
  using OpenWindows = std::function<std::vector<NativeWindow*>()>;
  using Send = std::function<void(const WindowEvent& event)>;

  // Main thread. Begins watching the display and the desktop's theme.
  static std::shared_ptr<WindowEventSource> create(OpenWindows windows, Send send);
  ~WindowEventSource();
  WindowEventSource(const WindowEventSource&) = delete;
  WindowEventSource& operator=(const WindowEventSource&) = delete;

  // A new window: what it is now counts as already reported.
  void watch(NativeWindow& window);
  void forget(const std::string& label);
  // Compares at once instead of after the short settling delay.
  void check_now();

 private:
  struct Reported {
    Size inner_size;
    Position outer_position;
    double scale_factor = 1;
    bool focused = false;
  };

  WindowEventSource(OpenWindows windows, Send send) : windows_(std::move(windows)), send_(std::move(send)) {}
  void start();
  void schedule_check();
  void schedule_theme_check();
  void check_theme();
  // Connects `signal` of `instance` to a check, for as long as both live.
  void connect_check(gpointer instance, const char* signal);
  Reported current(const NativeWindow& window) const;

  OpenWindows windows_;
  Send send_;
  std::map<std::string, Reported> reported_;
  bool dark_ = false;
  guint check_source_ = 0;
  guint theme_source_ = 0;
  GDBusConnection* bus_ = nullptr;
  guint portal_subscription_ = 0;
};

}  // namespace lomis::platform::gtk
