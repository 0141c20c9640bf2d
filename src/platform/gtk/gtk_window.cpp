#include "platform/gtk/gtk_window.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/gtk/gtk_page_behaviours.h"

namespace lomis::platform::gtk {
namespace {

// GTK sizes are whole pixels; a size that is not a number must not reach it as garbage.
int to_pixels(double logical, bool round_up) {
  if (!std::isfinite(logical) || logical <= 0) return 0;
  double pixels = round_up ? std::ceil(logical) : std::round(logical);
  return static_cast<int>(std::min(pixels, 32767.0));
}

std::string next_css_name() {
  static unsigned counter = 0;
  return "lomis-window-" + std::to_string(++counter);
}

WebKitWebView* new_web_view(const WindowOptions& options) {
  WebKitSettings* settings = webkit_settings_new();
  if (!options.user_agent.empty()) webkit_settings_set_user_agent(settings, options.user_agent.c_str());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
  g_object_unref(settings);

  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  for (const std::string& source : options.init_scripts) {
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
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, for_width, &minimum, &natural, nullptr, nullptr);
  return natural;
}

}  // namespace

NativeWindow::NativeWindow(const WindowOptions& options, DestroyedCallback on_destroyed)
    : label_(options.label),
      title_(options.title),
      tabbing_identifier_(options.tabbing_identifier),
      requested_inner_size_(options.inner_size),
      min_inner_size_(options.min_inner_size.value_or(Size{})),
      css_name_(next_css_name()),
      on_destroyed_(std::move(on_destroyed)) {}

std::unique_ptr<NativeWindow> NativeWindow::open(GtkApplication* app, const WindowOptions& options,
                                                 DestroyedCallback on_destroyed) {
  std::unique_ptr<NativeWindow> window(new NativeWindow(options, std::move(on_destroyed)));
  window->build(app, options);
  return window;
}

void NativeWindow::build(GtkApplication* app, const WindowOptions& options) {
  window_ = GTK_WINDOW(gtk_application_window_new(app));
  gtk_widget_set_name(GTK_WIDGET(window_), css_name_.c_str());
  gtk_window_set_title(window_, title_.c_str());
  GtkWidget* header = new_header_bar(options.title_hidden);
  gtk_window_set_titlebar(window_, header);

  web_view_ = new_web_view(options);
  gtk_widget_set_size_request(GTK_WIDGET(web_view_), to_pixels(min_inner_size_.width, true),
                              to_pixels(min_inner_size_.height, true));
  gtk_window_set_child(window_, GTK_WIDGET(web_view_));

  // GTK's default size is the whole surface: header bar and the frame around the window
  // included, while the caller asked for the web view's size. The frame is known once the
  // window is realized; the first frame drawn corrects what the estimate missed.
  gtk_widget_realize(GTK_WIDGET(window_));
  double frame_left = 0;
  double frame_top = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window_), &frame_left, &frame_top);
  int width = to_pixels(requested_inner_size_.width, false);
  int height = to_pixels(requested_inner_size_.height, false);
  gtk_window_set_default_size(window_, width + static_cast<int>(2 * frame_left),
                              height + natural_height(header, width) + static_cast<int>(2 * frame_top));
  gtk_widget_add_tick_callback(GTK_WIDGET(web_view_), on_first_frame, this, nullptr);

  css_provider_ = gtk_css_provider_new();
  gtk_style_context_add_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window_)),
                                             GTK_STYLE_PROVIDER(css_provider_),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroyed), this);

  maximize_requested_ = options.maximized;
  if (options.maximized) gtk_window_maximize(window_);
  webkit_web_view_load_uri(web_view_, options.url.c_str());
  gtk_window_present(window_);
}

NativeWindow::~NativeWindow() {
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_window_destroy(window_);
  }
  if (css_provider_ != nullptr) {
    gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css_provider_));
    g_object_unref(css_provider_);
  }
}

void NativeWindow::on_window_destroyed(GtkWidget*, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  window->window_ = nullptr;
  window->web_view_ = nullptr;
  // The callback may delete `window`: nothing of it is touched afterwards.
  DestroyedCallback callback = window->on_destroyed_;
  std::string label = window->label_;
  if (callback) callback(label);
}

gboolean NativeWindow::on_first_frame(GtkWidget* widget, GdkFrameClock*, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  int actual_width = gtk_widget_get_width(widget);
  int actual_height = gtk_widget_get_height(widget);
  if (actual_width <= 0 || actual_height <= 0) return G_SOURCE_CONTINUE;
  // A maximized window's size says nothing about the size it returns to.
  if (!window->maximize_requested_ && !gtk_window_is_maximized(window->window_)) {
    int wanted_width = to_pixels(window->requested_inner_size_.width, false);
    int wanted_height = to_pixels(window->requested_inner_size_.height, false);
    if (actual_width != wanted_width || actual_height != wanted_height) {
      int default_width = 0;
      int default_height = 0;
      gtk_window_get_default_size(window->window_, &default_width, &default_height);
      gtk_window_set_default_size(window->window_, default_width + wanted_width - actual_width,
                                  default_height + wanted_height - actual_height);
    }
  }
  return G_SOURCE_REMOVE;
}

void NativeWindow::close() {
  if (window_ != nullptr) gtk_window_destroy(window_);
}

void NativeWindow::set_title(const std::string& title) {
  title_ = title;
  if (window_ != nullptr) gtk_window_set_title(window_, title_.c_str());
}

std::string NativeWindow::current_url() const {
  if (web_view_ == nullptr) return {};
  const char* uri = webkit_web_view_get_uri(web_view_);
  return uri != nullptr ? uri : "";
}

bool NativeWindow::is_maximized() const { return window_ != nullptr && gtk_window_is_maximized(window_); }

Size NativeWindow::inner_size() const {
  if (web_view_ == nullptr) return requested_inner_size_;
  int width = gtk_widget_get_width(GTK_WIDGET(web_view_));
  int height = gtk_widget_get_height(GTK_WIDGET(web_view_));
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
  std::string css = titlebar_css(css_name_, look_);
  gtk_css_provider_load_from_data(css_provider_, css.c_str(), static_cast<gssize>(css.size()));
}

}  // namespace lomis::platform::gtk
