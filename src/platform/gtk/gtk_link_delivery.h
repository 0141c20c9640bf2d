#pragma once
// Links of the application's scheme on this desktop. The desktop file starts the program
// with the link as an argument; the first instance owns the application id on the session
// bus, and a later start hands its links to that instance and ends.

#include <gio/gio.h>

#include <string>
#include <vector>

namespace lomis::platform::gtk {

// The start arguments (the program path first) that are links: those that begin with a
// URI scheme and ":". Anything else on the command line is not a link.
std::vector<std::string> link_arguments(const std::vector<std::string>& start_arguments);

// In a second start: hands `links` to the running instance (or, without links, asks it to
// come to the front) and waits until the message has left.
void forward_to_primary(GApplication* application, const std::vector<std::string>& links);

// The links of one "open" hand-over, in the order given.
std::vector<std::string> uris_of(GFile** files, gint count);

// Gives the application id back on the bus and waits for it, so that an instance started
// next (a restart) finds no owner and becomes the running instance itself.
void release_application_id(GApplication* application);

}  // namespace lomis::platform::gtk
