#pragma once

namespace lomis::platform::gtk {

// Routes GLib, GTK and WebKit log messages to nowhere unless they are fatal: the program
// prints only the failures that end it. Safe to call more than once.
void install_quiet_log_writer();

}  // namespace lomis::platform::gtk
