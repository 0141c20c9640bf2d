#pragma once
// Open and save panels as GtkFileChooserNative: the desktop's own chooser through its
// portal where one runs, GTK's chooser dialog otherwise.

#include <gtk/gtk.h>

#include "platform/platform.h"

namespace lomis::platform::gtk {

// Shows the panel modal for `parent` (or for the application when it is null) and returns
// at once; the answer comes exactly once.
void show_file_chooser(GtkWindow* parent, const FilePanelRequest& request, FilePanelAnswer on_answer);

}  // namespace lomis::platform::gtk
