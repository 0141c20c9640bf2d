#pragma once

namespace lomis::platform::gtk {

// Whether the desktop asks applications for a dark interface: the settings portal's
// colour scheme when it answers "prefer dark", otherwise GTK's own dark-theme preference.
// Never waits long: a missing or silent session bus falls back at once or after a short timeout.
bool desktop_prefers_dark();

}  // namespace lomis::platform::gtk
