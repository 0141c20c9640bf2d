// The baseline of the start-up benchmark: the least a GTK 4 + WebKitGTK program does to
// show one page in one window. Anything added here makes the comparison flatter us.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace {

const char* page_address = nullptr;

void on_activate(GtkApplication* app, gpointer) {
  GtkWidget* window = gtk_application_window_new(app);
  GtkWidget* view = webkit_web_view_new();
  gtk_window_set_child(GTK_WINDOW(window), view);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 900);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page_address);
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: %s URL\n", argv[0]);
    return 2;
  }
  page_address = argv[1];
  GtkApplication* app = gtk_application_new("com.lomis.minimal-webview", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
  int status = g_application_run(G_APPLICATION(app), 0, nullptr);
  g_object_unref(app);
  return status;
}
