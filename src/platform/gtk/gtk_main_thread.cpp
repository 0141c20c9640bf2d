/*
 * Moves a task onto the heap and queues it as a one-shot idle source on the default main context;
 * the source's destroy callback deletes it after it runs.
 */
#include "platform/gtk/gtk_main_thread.h"

#include <glib.h>

namespace lomis::platform::gtk {
namespace {

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Removing the source after one run triggers delete_task.
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void run_on_main(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), delete_task);
}

}  // namespace lomis::platform::gtk
