/*
 * Builds and runs one application window: a GTK toplevel with a header bar, a WebKit web view as
 * its content, and a CSS provider for its title-bar look. At build the window's TabMember founds a
 * TabGroup, and from then on window operations act on that group's toplevel. That toplevel is
 * shared with other windows once tabs are joined. member_.web_view serves as the liveness flag: it
 * is cleared once the view has left, and each operation checks it first. A close is reported
 * through on_destroyed_. That happens directly when a tab leaves a shared toplevel, or through the
 * toplevel's destroy signal when the window was the last member.
 */
#include "platform/gtk/gtk_window.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/gtk/gtk_page_behaviours.h"

namespace lomis::platform::gtk {
namespace {

// GTK sizes are whole pixels; a size that is not a number must not reach it as garbage.
int to_pixels(double logical, bool round_up) {
  // Non-finite, zero and negative sizes become 0. For example, NaN gives 0; 640.4 gives 640 when
  // rounding and 641 when rounding up.
  if (!std::isfinite(logical) || logical <= 0) return 0;
  double pixels = round_up ? std::ceil(logical) : std::round(logical);
  // Capped so the cast to int cannot overflow: a width of 1e9 becomes 32767.
  return static_cast<int>(std::min(pixels, 32767.0));
}

std::string next_css_name() {
  static unsigned counter = 0;
  // Gives each window a distinct widget name (lomis-window-1, lomis-window-2, ...), which
  // titlebar_css targets as #name.
  return "lomis-window-" + std::to_string(++counter);
}

WebKitWebView* new_web_view(const WindowOptions& options, std::shared_ptr<ScriptMessageRelay> messages) {
  WebKitSettings* settings = webkit_settings_new();
  if (!options.user_agent.empty()) webkit_settings_set_user_agent(settings, options.user_agent.c_str());
  // A content manager of its own: the message handler connected to it knows this view's label.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "user-content-manager", content, nullptr));
  // The view holds its own references to both objects, so the local ones are dropped here.
  g_object_unref(settings);
  g_object_unref(content);

  // window.ipc comes first, so the init scripts can already use it.
  install_ipc_object(view, options.label, std::move(messages));
  for (const std::string& source : options.init_scripts) {
    // Each init script is injected at document start, in the top frame only.
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  attach_page_behaviours(view);
  return view;
}

GtkWidget* new_header_bar(bool title_hidden) {
  GtkWidget* header = gtk_header_bar_new();
  // An empty title widget keeps the title out of the bar while the desktop still lists it.
  if (title_hidden) gtk_header_bar_set_title_widget(GTK_HEADER_BAR(header), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  return header;
}

int natural_height(GtkWidget* widget, int for_width) {
  int minimum = 0;
  int natural = 0;
  // The header's natural height is measured for the given width, which it may depend on.
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, for_width, &minimum, &natural, nullptr, nullptr);
  return natural;
}

}  // namespace

// Only records options. No GTK object exists until build runs, and a missing min_inner_size takes
// Size's default value.
NativeWindow::NativeWindow(const WindowOptions& options, DestroyedCallback on_destroyed)
    : label_(options.label),
      tabbing_identifier_(options.tabbing_identifier),
      requested_inner_size_(options.inner_size),
      min_inner_size_(options.min_inner_size.value_or(Size{})),
      css_name_(next_css_name()),
      on_destroyed_(std::move(on_destroyed)) {
  // The tab group keeps a pointer to member_, so the record lives inside the window for the
  // window's whole life.
  member_.owner = this;
  member_.title = options.title;
  member_.css_name = css_name_;
}

std::unique_ptr<NativeWindow> NativeWindow::open(GtkApplication* app, const WindowOptions& options,
                                                 std::shared_ptr<ScriptMessageRelay> messages,
                                                 DestroyedCallback on_destroyed) {
  // Built in two steps because build hands `this` to callbacks and to the tab group.
  std::unique_ptr<NativeWindow> window(new NativeWindow(options, std::move(on_destroyed)));
  window->build(app, options, std::move(messages));
  return window;
}

void NativeWindow::build(GtkApplication* app, const WindowOptions& options,
                         std::shared_ptr<ScriptMessageRelay> messages) {
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
  // Every window shows the application's menu bar, once one is installed.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  gtk_widget_set_name(GTK_WIDGET(window), css_name_.c_str());
  gtk_window_set_title(window, member_.title.c_str());
  GtkWidget* header = new_header_bar(options.title_hidden);
  gtk_window_set_titlebar(window, header);

  WebKitWebView* web_view = new_web_view(options, std::move(messages));
  member_.web_view = web_view;
  // The minimum goes on the web view, not the window, so the header bar is not counted. Fractions
  // round up, so 299.2 gives 300.
  gtk_widget_set_size_request(GTK_WIDGET(web_view), to_pixels(min_inner_size_.width, true),
                              to_pixels(min_inner_size_.height, true));
  gtk_window_set_child(window, GTK_WIDGET(web_view));
  // These capture `this`. The group calls them only while the member is still in it, and the
  // destructor takes the member out.
  member_.close = [this] { close(); };
  member_.on_toplevel_destroyed = [this] { on_toplevel_destroyed(); };
  group_ = TabGroup::create(window, &member_);

  // GTK's default size is the whole surface: header bar and the frame around the window
  // included, while the caller asked for the web view's size. The frame is known once the
  // window is realized; the first frame drawn corrects what the estimate missed.
  gtk_widget_realize(GTK_WIDGET(window));
  double frame_left = 0;
  double frame_top = 0;
  // The surface transform is the offset of the widget area inside the surface, used as the frame
  // width on each side, hence doubled below.
  gtk_native_get_surface_transform(GTK_NATIVE(window), &frame_left, &frame_top);
  int width = to_pixels(requested_inner_size_.width, false);
  int height = to_pixels(requested_inner_size_.height, false);
  // For example, an inner 800x600 with a 10,10 frame and a 46-pixel header gives a default size of
  // 820x666.
  gtk_window_set_default_size(window, width + static_cast<int>(2 * frame_left),
                              height + natural_height(header, width) + static_cast<int>(2 * frame_top));
  // Ticks until on_first_frame returns G_SOURCE_REMOVE, which it does once the web view has a
  // size.
  gtk_widget_add_tick_callback(GTK_WIDGET(web_view), on_first_frame, this, nullptr);

  css_provider_ = gtk_css_provider_new();
  // Added to the whole display. Its rules reach only this window because they are keyed to
  // css_name_.
  gtk_style_context_add_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window)),
                                             GTK_STYLE_PROVIDER(css_provider_),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  // Remembered so on_first_frame does not take the maximized size for the requested one, even
  // before the window reports being maximized.
  maximize_requested_ = options.maximized;
  if (options.maximized) gtk_window_maximize(window);
  webkit_web_view_load_uri(web_view, options.url.c_str());
  gtk_window_present(window);
}

NativeWindow::~NativeWindow() {
  if (group_ != nullptr) {
    // Silently: the owner is deleting this window and expects no callback.
    member_.on_toplevel_destroyed = nullptr;
    // A member whose view has left is no longer in the group. When this was the only member,
    // remove destroys the toplevel without callbacks.
    if (member_.web_view != nullptr) group_->remove(&member_);
  }
  if (css_provider_ != nullptr) {
    gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css_provider_));
    g_object_unref(css_provider_);
  }
}

void NativeWindow::on_toplevel_destroyed() {
  // From here on, close, set_title, current_url and the script calls do nothing.
  member_.web_view = nullptr;
  // The callback may delete this window: nothing of it is touched afterwards.
  DestroyedCallback callback = on_destroyed_;
  std::string label = label_;
  if (callback) callback(label);
}

gboolean NativeWindow::on_first_frame(GtkWidget* widget, GdkFrameClock*, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  // A window that has joined a group takes the group's frame as it is.
  if (window->joined_) return G_SOURCE_REMOVE;
  GtkWindow* toplevel = window->toplevel();
  if (toplevel == nullptr) return G_SOURCE_REMOVE;
  int actual_width = gtk_widget_get_width(widget);
  int actual_height = gtk_widget_get_height(widget);
  // No size yet: keep ticking until layout has run.
  if (actual_width <= 0 || actual_height <= 0) return G_SOURCE_CONTINUE;
  // A maximized window's size says nothing about the size it returns to.
  if (!window->maximize_requested_ && !gtk_window_is_maximized(toplevel)) {
    int wanted_width = to_pixels(window->requested_inner_size_.width, false);
    int wanted_height = to_pixels(window->requested_inner_size_.height, false);
    if (actual_width != wanted_width || actual_height != wanted_height) {
      int default_width = 0;
      int default_height = 0;
      gtk_window_get_default_size(toplevel, &default_width, &default_height);
      // Corrects the default size by the miss. With a default of 820x666 and a web view measured
      // at 800x580 against 800x600, the default becomes 820x686.
      gtk_window_set_default_size(toplevel, default_width + wanted_width - actual_width,
                                  default_height + wanted_height - actual_height);
    }
  }
  return G_SOURCE_REMOVE;
}

void NativeWindow::close() {
  if (group_ == nullptr || member_.web_view == nullptr) return;
  // The last member closes with its toplevel. on_destroyed_ is then reached through the group's
  // destroy handler and on_toplevel_destroyed.
  if (group_->members().size() == 1) {
    // The toplevel's destroy signal reports the close.
    gtk_window_destroy(group_->toplevel());
    return;
  }
  // Other tabs remain, so only this page leaves. No destroy signal comes, and the close is
  // reported here.
  group_->remove(&member_);
  member_.web_view = nullptr;
  DestroyedCallback callback = on_destroyed_;
  // Copied first because the callback may delete this window.
  std::string label = label_;
  if (callback) callback(label);
}

void NativeWindow::set_title(const std::string& title) {
  member_.title = title;
  // The title is stored even without a view, but the group is told only while the tab is still in
  // it.
  if (group_ != nullptr && member_.web_view != nullptr) group_->title_changed(&member_);
}

std::string NativeWindow::current_url() const {
  if (member_.web_view == nullptr) return {};
  const char* uri = webkit_web_view_get_uri(member_.web_view);
  return uri != nullptr ? uri : "";
}

bool NativeWindow::is_maximized() const {
  GtkWindow* window = toplevel();
  return window != nullptr && gtk_window_is_maximized(window);
}

Size NativeWindow::inner_size() const {
  // Before build, or after the view has left, the requested size is returned.
  if (member_.web_view == nullptr) return requested_inner_size_;
  int width = gtk_widget_get_width(GTK_WIDGET(member_.web_view));
  int height = gtk_widget_get_height(GTK_WIDGET(member_.web_view));
  // Until the first layout the web view has no size of its own yet.
  if (width <= 0 || height <= 0) return requested_inner_size_;
  return Size{static_cast<double>(width), static_cast<double>(height)};
}

void NativeWindow::set_titlebar_transparent() {
  look_.transparent = true;
  apply_look();
}

void NativeWindow::set_background_color(Color color) {
  look_.background = color;
  apply_look();
}

void NativeWindow::apply_look() {
  // The whole style sheet is rebuilt from look_ and replaces the provider's earlier rules. look_
  // accumulates, so a background set earlier survives setting transparency.
  std::string css = titlebar_css(css_name_, look_);
  gtk_css_provider_load_from_data(css_provider_, css.c_str(), static_cast<gssize>(css.size()));
}

bool NativeWindow::is_focused() const {
  GtkWindow* window = toplevel();
  // In a shared toplevel, only the selected tab counts as focused.
  return window != nullptr && member_.web_view != nullptr && gtk_window_is_active(window) &&
         group_->selected() == &member_;
}

bool NativeWindow::join_tab_group_of(NativeWindow& host) {
  // Refuses to join its own group, or when either side no longer has a group.
  if (group_ == nullptr || host.group_ == nullptr || group_ == host.group_) return false;
  if (member_.web_view == nullptr || host.toplevel() == nullptr) return false;
  // Only windows of one kind share a group.
  if (tabbing_identifier_ != host.tabbing_identifier_) return false;
  // Holds the old group alive after group_ is reassigned on the next lines, until adopt has moved
  // the member out.
  std::shared_ptr<TabGroup> old_group = group_;
  // Set before adopt so a pending on_first_frame leaves the host's size alone.
  joined_ = true;
  group_ = host.group_;
  group_->adopt(&member_, *old_group);
  return true;
}

std::vector<const NativeWindow*> NativeWindow::tab_group_members() const {
  std::vector<const NativeWindow*> members;
  if (group_ == nullptr) return members;
  for (const TabMember* member : group_->members()) {
    // Listed in the order they joined, not notebook order: dragging tabs does not reorder
    // members_.
    members.push_back(member->owner);
  }
  return members;
}

void NativeWindow::evaluate_script(const std::string& script) {
  if (member_.web_view == nullptr) return;
  // No cancellable, callback or result: the outcome of the script is not reported.
  webkit_web_view_evaluate_javascript(member_.web_view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void NativeWindow::execute_editing_command(const char* command) {
  if (member_.web_view != nullptr) webkit_web_view_execute_editing_command(member_.web_view, command);
}

void NativeWindow::minimize() {
  if (GtkWindow* window = toplevel()) gtk_window_minimize(window);
}

void NativeWindow::toggle_maximized() {
  // Acts on the shared toplevel, so in a tab group this affects every tab.
  GtkWindow* window = toplevel();
  if (window == nullptr) return;
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

void NativeWindow::toggle_full_screen() {
  GtkWindow* window = toplevel();
  if (window == nullptr) return;
  if (gtk_window_is_fullscreen(window)) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

}  // namespace lomis::platform::gtk
