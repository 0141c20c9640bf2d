/*
 * Connects two WebKit signal handlers to a web view. A file input's request opens a modal native
 * file chooser. The request is referenced for as long as the dialog is open, and the response
 * handler either selects the chosen local paths or cancels the request. That handler then releases
 * both the request and the dialog. Camera and microphone requests are allowed; every other request
 * returns FALSE, which leaves it to WebKit's default handling.
 */
#include "platform/gtk/gtk_page_behaviours.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace lomis::platform::gtk {
namespace {

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GListModel* files = gtk_file_chooser_get_files(chooser);
  for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
    auto* file = G_FILE(g_list_model_get_item(files, i));
    // A file without a local path (a remote location) cannot be handed to the page.
    if (char* path = g_file_get_path(file)) {
      paths.emplace_back(path);
      g_free(path);
    }
    // The list model returned a new reference to each item, which is released here.
    g_object_unref(file);
  }
  g_object_unref(files);
  return paths;
}

void on_file_chooser_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* request = WEBKIT_FILE_CHOOSER_REQUEST(data);
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
  // Cancelling covers both a dismissed dialog and a selection with no local files.
  if (paths.empty()) {
    webkit_file_chooser_request_cancel(request);
  } else {
    std::vector<const char*> list;
    for (const std::string& path : paths) list.push_back(path.c_str());
    // WebKit reads the list up to a null entry; the strings are still owned by `paths`, which
    // outlives the call.
    list.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, list.data());
  }
  // Releases the reference taken when the handler was connected, and the dialog's own creation
  // reference.
  g_object_unref(request);
  g_object_unref(dialog);
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  // The parent is null when the view is not inside a window; the dialog then has no transient
  // parent.
  GtkWindow* parent = GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new("Open", parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser),
                                       webkit_file_chooser_request_get_select_multiple(request));
  // The request is referenced so it stays alive until the asynchronous response arrives.
  g_signal_connect(chooser, "response", G_CALLBACK(on_file_chooser_response), g_object_ref(request));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  // TRUE tells WebKit the request is handled, so it shows no dialog of its own.
  return TRUE;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // Only user-media requests are answered here.
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  // Screen sharing is not camera or microphone capture: it keeps WebKit's own answer.
  if (webkit_user_media_permission_is_for_display_device(media)) return FALSE;
  webkit_permission_request_allow(request);
  return TRUE;
}

}  // namespace

void attach_page_behaviours(WebKitWebView* view) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

}  // namespace lomis::platform::gtk
