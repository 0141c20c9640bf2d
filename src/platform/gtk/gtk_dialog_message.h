#pragma once
// A message box as a GtkMessageDialog.

#include <gtk/gtk.h>

#include "platform/platform.h"

namespace lomis::platform::gtk {

// Shows the box modal for `parent`, or for the whole application when `parent` is null,
// and returns at once. The answer comes exactly once, also when the box goes away with
// its parent.
void show_message_dialog(GtkWindow* parent, const MessageBoxRequest& request, MessageBoxAnswer on_answer);

}  // namespace lomis::platform::gtk
