/*
 * Gives GTK 4 windows a default icon from raw RGBA pixels. set() checks the pixel buffer and
 * writes it as a PNG into a new private hicolor tree under the runtime or temporary directory. It
 * then swaps that tree into the display's icon-theme search path, names the application id as the
 * default icon, and deletes the previous tree. When no display is open yet, apply_to_display()
 * must be called later to finish the swap; the destructor deletes the current tree.
 */
#include "platform/gtk/gtk_icon.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace lomis::platform::gtk {
namespace {

std::string icon_base_directory() {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  // The runtime directory is used only when it is set, non-empty and an existing directory;
  // otherwise the system temporary directory is used.
  if (runtime != nullptr && *runtime != '\0' && g_file_test(runtime, G_FILE_TEST_IS_DIR)) return runtime;
  return g_get_tmp_dir();
}

// Deletes a directory written by DefaultWindowIcon: a tree of directories with one file.
void remove_tree(const std::string& path) {
  // A symbolic link is removed as a link and never followed, so only the private tree itself is
  // deleted.
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
    if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(dir)) remove_tree(path + "/" + name);
      g_dir_close(dir);
    }
    g_rmdir(path.c_str());
  } else {
    g_remove(path.c_str());
  }
}

Status validate(const ImageView& icon) {
  // Computed in 64 bits so width times height times 4 cannot overflow; e.g. 32x32 needs 4096
  // bytes.
  uint64_t expected = uint64_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0) return fail("the window icon has no pixels");
  if (icon.rgba.size() != expected) {
    return fail("the window icon has " + std::to_string(icon.rgba.size()) + " bytes, but " +
                std::to_string(icon.width) + "x" + std::to_string(icon.height) + " RGBA pixels need " +
                std::to_string(expected));
  }
  return {};
}

bool write_png(const ImageView& icon, const std::string& path) {
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkTexture* texture = gdk_memory_texture_new(static_cast<int>(icon.width), static_cast<int>(icon.height),
                                               GDK_MEMORY_R8G8B8A8, bytes, gsize{icon.width} * 4);
  bool written = gdk_texture_save_to_png(texture, path.c_str());
  g_object_unref(texture);
  g_bytes_unref(bytes);
  return written;
}

void replace_search_path(GtkIconTheme* theme, const std::string& old_root, const std::string& new_root) {
  char** current = gtk_icon_theme_get_search_path(theme);
  std::vector<const char*> paths;
  for (char** entry = current; entry != nullptr && *entry != nullptr; ++entry) {
    if (old_root != *entry) paths.push_back(*entry);
  }
  paths.push_back(new_root.c_str());
  paths.push_back(nullptr);
  gtk_icon_theme_set_search_path(theme, paths.data());
  g_strfreev(current);
}

}  // namespace

DefaultWindowIcon::DefaultWindowIcon(std::string application_id) : application_id_(std::move(application_id)) {}

DefaultWindowIcon::~DefaultWindowIcon() {
  if (!root_.empty()) remove_tree(root_);
}

Status DefaultWindowIcon::set(ImageView icon) {
  if (Status valid = validate(icon); !valid) return valid;

  // A fresh directory for every icon: the icon theme caches what it has seen in a directory.
  std::string root_template = icon_base_directory() + "/lomis-icons-XXXXXX";
  // g_mkdtemp replaces the XXXXXX in place, which is why root is read from the template
  // afterwards.
  if (g_mkdtemp(root_template.data()) == nullptr) {
    return fail("cannot create a directory for the window icon in " + icon_base_directory());
  }
  std::string root = root_template;
  std::string apps_dir =
      root + "/hicolor/" + std::to_string(icon.width) + "x" + std::to_string(icon.height) + "/apps";
  std::string file = apps_dir + "/" + application_id_ + ".png";
  // A failure removes the half-made tree and leaves the previous icon and root_ untouched.
  if (g_mkdir_with_parents(apps_dir.c_str(), 0700) != 0 || !write_png(icon, file)) {
    remove_tree(root);
    return fail("cannot write the window icon to " + file);
  }

  std::string old_root = root_;
  root_ = root;
  if (GdkDisplay* display = gdk_display_get_default()) {
    replace_search_path(gtk_icon_theme_get_for_display(display), old_root, root_);
    gtk_window_set_default_icon_name(application_id_.c_str());
    applied_ = true;
  }
  // The old tree is deleted only after the theme points to the new one.
  if (!old_root.empty()) remove_tree(old_root);
  return {};
}

void DefaultWindowIcon::apply_to_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (root_.empty() || applied_ || display == nullptr) return;
  // An empty old root matches no entry, so the new tree is simply appended.
  replace_search_path(gtk_icon_theme_get_for_display(display), "", root_);
  gtk_window_set_default_icon_name(application_id_.c_str());
  applied_ = true;
}

}  // namespace lomis::platform::gtk
