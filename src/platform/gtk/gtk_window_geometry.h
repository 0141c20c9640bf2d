#pragma once
// Where a window is and what state it is in, read from GTK and, for what GTK 4 no longer
// tells (positions, the pointer), from the X server. Every window of a tab group shares
// its toplevel's position and states; sizes and focus are its own.

#include <optional>
#include <utility>
#include <vector>

#include "platform/gtk/gtk_window.h"
#include "platform/platform.h"

namespace lomis::platform::gtk {

WindowGeometry window_geometry(const NativeWindow& window);
WindowStates window_states(const NativeWindow& window);
// The web view's place inside the window's inner area (the web view area itself, so the
// origin), and its size; physical pixels.
std::pair<Position, Size> webview_bounds(const NativeWindow& window);

std::vector<Monitor> all_monitors();
std::optional<Monitor> primary_monitor();
std::optional<Monitor> monitor_of(const NativeWindow& window);
std::optional<Position> pointer_position();

}  // namespace lomis::platform::gtk
