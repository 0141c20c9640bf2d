#pragma once
// One open window: a GtkApplicationWindow whose only content is one WebKitWebView.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/gtk/gtk_titlebar_css.h"
#include "platform/platform.h"

namespace lomis::platform::gtk {

class NativeWindow {
 public:
  // Called once when the toplevel is destroyed, by whatever means (the user, the window
  // manager, close()). The NativeWindow may be deleted from inside the callback.
  using DestroyedCallback = std::function<void(const std::string& label)>;

  // Builds, shows and focuses the window, and starts loading options.url.
  static std::unique_ptr<NativeWindow> open(GtkApplication* app, const WindowOptions& options,
                                            DestroyedCallback on_destroyed);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  const std::string& label() const { return label_; }
  // Destroys the toplevel; the destroyed callback runs before this returns.
  void close();

  const std::string& title() const { return title_; }
  void set_title(const std::string& title);
  std::string current_url() const;
  bool is_maximized() const;
  Size inner_size() const;
  Size min_inner_size() const { return min_inner_size_; }

  void set_titlebar_transparent();
  void set_background_color(Color color);
  void set_tabbing_mode_preferred() { tabbing_preferred_ = true; }
  const std::string& tabbing_identifier() const { return tabbing_identifier_; }
  bool tabbing_mode_preferred() const { return tabbing_preferred_; }

 private:
  NativeWindow(const WindowOptions& options, DestroyedCallback on_destroyed);
  void build(GtkApplication* app, const WindowOptions& options);
  void apply_look();
  static gboolean on_first_frame(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  static void on_window_destroyed(GtkWidget* widget, gpointer self);

  std::string label_;
  std::string title_;
  std::string tabbing_identifier_;
  bool tabbing_preferred_ = false;
  Size requested_inner_size_;
  bool maximize_requested_ = false;
  Size min_inner_size_;
  TitlebarLook look_;
  std::string css_name_;
  DestroyedCallback on_destroyed_;

  // Owned by GTK's list of toplevels; null once destroyed.
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  GtkCssProvider* css_provider_ = nullptr;
};

}  // namespace lomis::platform::gtk
