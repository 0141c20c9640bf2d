/*
 * Opens a native open or save panel for a request and delivers the chosen local paths
 * asynchronously. A table maps the request's kind and directories flag to a chooser action and
 * labels. The panel is then configured with filters and a starting folder or name, and shown. The
 * callback is moved into a heap record bound to the response signal; the response handler takes it
 * out, releases the chooser, and calls it with the paths or with nothing.
 */
#include "platform/gtk/gtk_dialog_file_panel.h"

#include <string>
#include <vector>

namespace lomis::platform::gtk {
namespace {

struct PanelShape {
  FilePanelKind kind;
  bool directories;
  GtkFileChooserAction action;
  const char* default_title;
  const char* accept_label;
};
constexpr PanelShape kShapes[] = {
    {FilePanelKind::open, false, GTK_FILE_CHOOSER_ACTION_OPEN, "Open File", "_Open"},
    {FilePanelKind::open, true, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Open Folder", "_Open"},
    {FilePanelKind::save, false, GTK_FILE_CHOOSER_ACTION_SAVE, "Save File", "_Save"},
    {FilePanelKind::save, true, GTK_FILE_CHOOSER_ACTION_SAVE, "Save File", "_Save"},
};

// A kind the table does not list falls back to the first row, the plain open-file panel.
const PanelShape& shape_of(const FilePanelRequest& request) {
  for (const PanelShape& shape : kShapes) {
    if (shape.kind == request.kind && shape.directories == request.directories) return shape;
  }
  return kShapes[0];
}

// Each item fetched from the list model is a new reference and is released after its path is read;
// the model itself is released at the end.
std::vector<std::string> local_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GListModel* files = gtk_file_chooser_get_files(chooser);
  for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
    auto* file = G_FILE(g_list_model_get_item(files, i));
    // A remote location has no path the program could use.
    if (char* path = g_file_get_path(file)) {
      paths.emplace_back(path);
      g_free(path);
    }
    g_object_unref(file);
  }
  g_object_unref(files);
  return paths;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& entry : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, entry.name.c_str());
    for (const std::string& extension : entry.extensions) {
      // A lone "*" matches every file; any other entry is added as a suffix, so "png" matches
      // names ending in it.
      if (extension == "*") {
        gtk_file_filter_add_pattern(filter, "*");
      } else {
        gtk_file_filter_add_suffix(filter, extension.c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);
    g_object_unref(filter);
  }
}

// Best effort: a folder that does not exist leaves the chooser where it would start anyway.
void set_start(GtkFileChooser* chooser, const FilePanelRequest& request) {
  GFile* folder = request.folder ? g_file_new_for_path(request.folder->c_str()) : nullptr;
  if (folder != nullptr) gtk_file_chooser_set_current_folder(chooser, folder, nullptr);
  // An empty name is ignored. Save panels take the name as typed text, while open panels can only
  // preselect it as a child of the start folder, so without a folder the name is dropped.
  if (request.file_name && !request.file_name->empty()) {
    if (request.kind == FilePanelKind::save) {
      gtk_file_chooser_set_current_name(chooser, request.file_name->c_str());
    } else if (folder != nullptr) {
      GFile* file = g_file_get_child(folder, request.file_name->c_str());
      gtk_file_chooser_set_file(chooser, file, nullptr);
      g_object_unref(file);
    }
  }
  if (folder != nullptr) g_object_unref(folder);
}

struct PendingPanel {
  FilePanelAnswer on_answer;
};

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* pending = static_cast<PendingPanel*>(data);
  std::optional<std::vector<std::string>> paths;
  // Cancel, close, and an accept that chose only remote items all answer with an empty optional,
  // never with an empty list.
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<std::string> chosen = local_paths(GTK_FILE_CHOOSER(dialog));
    if (!chosen.empty()) paths = std::move(chosen);
  }
  // The callback is moved out before the chooser is released, because releasing it can end the
  // signal connection and free this record through release_pending.
  FilePanelAnswer answer = std::move(pending->on_answer);
  pending->on_answer = nullptr;
  // The chooser was kept alive for this answer; it goes once the answer is out.
  g_object_unref(dialog);
  if (answer) answer(std::move(paths));
}

void release_pending(gpointer data, GClosure*) { delete static_cast<PendingPanel*>(data); }

}  // namespace

void show_file_chooser(GtkWindow* parent, const FilePanelRequest& request, FilePanelAnswer on_answer) {
  const PanelShape& shape = shape_of(request);
  const std::string title = request.title.empty() ? shape.default_title : request.title;
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title.c_str(), parent, shape.action, shape.accept_label, "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  if (request.kind == FilePanelKind::open) gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  if (request.can_create_folders) gtk_file_chooser_set_create_folders(chooser, *request.can_create_folders);
  add_filters(chooser, request.filters);
  set_start(chooser, request);

  // The record is owned by the signal connection; release_pending deletes it when the connection
  // goes away with the chooser.
  g_signal_connect_data(native, "response", G_CALLBACK(on_response), new PendingPanel{std::move(on_answer)},
                        release_pending, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace lomis::platform::gtk
