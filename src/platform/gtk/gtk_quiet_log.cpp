#include "platform/gtk/gtk_quiet_log.h"

#include <glib.h>

#include <mutex>

namespace lomis::platform::gtk {
namespace {

GLogWriterOutput drop_unless_fatal(GLogLevelFlags level, const GLogField* fields, gsize field_count,
                                   gpointer user_data) {
  // An error-level message aborts the process; its text is the only clue left behind.
  if ((level & (G_LOG_FLAG_FATAL | G_LOG_LEVEL_ERROR)) != 0) {
    return g_log_writer_default(level, fields, field_count, user_data);
  }
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void install_quiet_log_writer() {
  // GLib accepts a writer only once per process; a second call would abort.
  static std::once_flag installed;
  std::call_once(installed, [] { g_log_set_writer_func(drop_unless_fatal, nullptr, nullptr); });
}

}  // namespace lomis::platform::gtk
