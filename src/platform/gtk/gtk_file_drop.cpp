/*
 * Turns GTK drag-and-drop of file lists onto a web view into window events: drag entered with the
 * paths, drag over, left, and dropped. One DropWatch per view holds the window label, the sender
 * and the drag's state; it is attached to the drop target and freed with it. The file list can
 * arrive after the drag enters, so entry is announced by whichever comes second, the enter signal
 * or the arrival of the value, and only once per drag.
 */
#include "platform/gtk/gtk_file_drop.h"

#include <gtk/gtk.h>

#include <vector>

namespace lomis::platform::gtk {
namespace {

struct DropWatch {
  std::string label;
  std::function<void(const WindowEvent&)> send;
  GtkWidget* widget = nullptr;
  // The files are known only once the drag's data has arrived, some time after it entered.
  bool entered = false;
  // Set once the entered event has gone out; drag-over and left events are sent only after it.
  bool announced = false;
  // Last known pointer position in physical pixels, reused for the entered event.
  Position position;
};

// GTK gives logical coordinates; multiplying by the integer scale factor yields device pixels,
// e.g. (10.5, 20) at scale 2 becomes (21, 40).
Position physical(const DropWatch& watch, double x, double y) {
  int scale = gtk_widget_get_scale_factor(watch.widget);
  return Position{x * scale, y * scale};
}

std::vector<std::string> paths_of(const GValue* value) {
  std::vector<std::string> paths;
  // A missing value, or one of another type, yields an empty list rather than an error.
  if (value == nullptr || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return paths;
  auto* files = static_cast<GSList*>(g_value_get_boxed(value));
  for (GSList* item = files; item != nullptr; item = item->next) {
    char* path = g_file_get_path(G_FILE(item->data));
    // Files with no local path (a remote location) cannot be handed to the page as paths.
    if (path != nullptr) paths.emplace_back(path);
    g_free(path);
  }
  return paths;
}

void announce(DropWatch& watch, const GValue* value) {
  // Needs both a drag in progress and its value; the announced flag keeps a late value
  // notification from repeating the event.
  if (!watch.entered || watch.announced || value == nullptr) return;
  watch.announced = true;
  watch.send(WindowEvent{.kind = WindowEventKind::file_drag_entered, .label = watch.label, .position = watch.position,
                         .paths = paths_of(value)});
}

}  // namespace

void watch_file_drops(WebKitWebView* view, const std::string& label, std::function<void(const WindowEvent&)> send) {
  auto* watch = new DropWatch{.label = label, .send = std::move(send), .widget = GTK_WIDGET(view)};
  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  // Preloading requests the data as soon as the drag enters rather than only on drop, so the paths
  // can be reported while the drag hovers.
  gtk_drop_target_set_preload(target, TRUE);
  // Ahead of the web view's own drop handling, which would open a dropped file as a page.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  g_object_set_data_full(G_OBJECT(target), "lomis-drop-watch", watch, [](gpointer data) {
    delete static_cast<DropWatch*>(data);
  });

  g_signal_connect(target, "enter", G_CALLBACK(+[](GtkDropTarget* target, double x, double y, gpointer data) {
                     auto* watch = static_cast<DropWatch*>(data);
                     watch->entered = true;
                     // Each entry starts a new drag, so the flag is cleared and this drag is
                     // announced afresh.
                     watch->announced = false;
                     watch->position = physical(*watch, x, y);
                     announce(*watch, gtk_drop_target_get_value(target));
                     return GDK_ACTION_COPY;
                   }),
                   watch);
  g_signal_connect(target, "notify::value", G_CALLBACK(+[](GtkDropTarget* target, GParamSpec*, gpointer data) {
                     announce(*static_cast<DropWatch*>(data), gtk_drop_target_get_value(target));
                   }),
                   watch);
  g_signal_connect(target, "motion", G_CALLBACK(+[](GtkDropTarget*, double x, double y, gpointer data) {
                     auto* watch = static_cast<DropWatch*>(data);
                     watch->position = physical(*watch, x, y);
                     if (watch->announced) {
                       watch->send(WindowEvent{.kind = WindowEventKind::file_drag_over, .label = watch->label,
                                               .position = watch->position});
                     }
                     return GDK_ACTION_COPY;
                   }),
                   watch);
  g_signal_connect(target, "leave", G_CALLBACK(+[](GtkDropTarget*, gpointer data) {
                     auto* watch = static_cast<DropWatch*>(data);
                     // After a drop the drag is over already; it did not leave.
                     bool was_announced = watch->announced && watch->entered;
                     watch->entered = false;
                     watch->announced = false;
                     if (was_announced) watch->send(WindowEvent{.kind = WindowEventKind::file_drag_left, .label = watch->label});
                   }),
                   watch);
  g_signal_connect(target, "drop", G_CALLBACK(+[](GtkDropTarget*, const GValue* value, double x, double y, gpointer data) {
                     auto* watch = static_cast<DropWatch*>(data);
                     // Clearing both flags here means the leave signal that follows the drop sends
                     // no left event.
                     watch->entered = false;
                     watch->announced = false;
                     watch->send(WindowEvent{.kind = WindowEventKind::file_dropped, .label = watch->label,
                                             .position = physical(*watch, x, y), .paths = paths_of(value)});
                     // Returning TRUE accepts the drop, so it is not passed on to the web view.
                     return TRUE;
                   }),
                   watch);
  gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(target));
}

}  // namespace lomis::platform::gtk
