#pragma once
// One open window: one WebKitWebView with its label, title and title-bar look. It shows in
// a toplevel of its own until it joins another window's tab group, and stays a window to
// every query after that.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/gtk/gtk_script_message.h"
#include "platform/gtk/gtk_tabs.h"
#include "platform/gtk/gtk_titlebar_css.h"
#include "platform/gtk/gtk_web_view_life.h"
#include "platform/platform.h"

namespace lomis::platform::gtk {

class NativeWindow {
 public:
  // Called once when the toplevel is destroyed, by whatever means (the user, the window
  // manager, close()). The NativeWindow may be deleted from inside the callback.
  using DestroyedCallback = std::function<void(const std::string& label)>;

  // Builds, shows and focuses the window, and starts loading options.url. Its pages post
  // window.ipc messages to `messages`.
  static std::unique_ptr<NativeWindow> open(GtkApplication* app, const WindowOptions& options,
                                            std::shared_ptr<ScriptMessageRelay> messages,
                                            DestroyedCallback on_destroyed);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  const std::string& label() const { return label_; }
  // Closes this window (its tab, or its toplevel when it is alone); the destroyed callback
  // runs before this returns.
  void close();

  const std::string& title() const { return member_.title; }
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

  // Focused: its toplevel is the active one and it is that toplevel's selected tab.
  bool is_focused() const;
  // Moves this window into `host`'s tab group as the selected, focused tab. False, with
  // nothing changed, when the two cannot share a group.
  bool join_tab_group_of(NativeWindow& host);
  std::vector<const NativeWindow*> tab_group_members() const;
  GtkWindow* toplevel() const { return group_ ? group_->toplevel() : nullptr; }

  // Null once the web view has gone.
  WebKitWebView* web_view() const { return member_.web_view; }
  // Expires when this window, and with it its web view, goes.
  std::weak_ptr<WebViewLife> web_view_life() const { return web_view_life_; }
  // Runs `script` in the main frame's page world, ignoring its value and errors.
  void evaluate_script(const std::string& script);

  // What the close button of this window's tab does; closing at once unless set.
  void set_tab_close_action(std::function<void()> action) { member_.close = std::move(action); }

  void execute_editing_command(const char* command);
  void minimize();
  void toggle_maximized();
  void toggle_full_screen();

 private:
  NativeWindow(const WindowOptions& options, DestroyedCallback on_destroyed);
  void build(GtkApplication* app, const WindowOptions& options, std::shared_ptr<ScriptMessageRelay> messages);
  void apply_look();
  static gboolean on_first_frame(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  void on_toplevel_destroyed();

  std::string label_;
  std::string tabbing_identifier_;
  bool tabbing_preferred_ = false;
  Size requested_inner_size_;
  bool maximize_requested_ = false;
  Size min_inner_size_;
  TitlebarLook look_;
  std::string css_name_;
  DestroyedCallback on_destroyed_;

  bool joined_ = false;
  // member_.web_view is owned by the group's widgets; null once destroyed.
  TabMember member_;
  std::shared_ptr<TabGroup> group_;
  GtkCssProvider* css_provider_ = nullptr;
  std::shared_ptr<WebViewLife> web_view_life_ = std::make_shared<WebViewLife>();
};

}  // namespace lomis::platform::gtk
