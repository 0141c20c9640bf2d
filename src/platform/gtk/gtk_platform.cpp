#include "platform/gtk/gtk_platform.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/gtk/gtk_dark_preference.h"
#include "platform/gtk/gtk_icon.h"
#include "platform/gtk/gtk_menu.h"
#include "platform/gtk/gtk_quiet_log.h"
#include "platform/gtk/gtk_window.h"

namespace lomis::platform {
namespace {

using gtk::NativeWindow;

gboolean run_posted_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_posted_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(GtkPlatformOptions options)
      : options_(std::move(options)), default_icon_(options_.application_id) {}

  ~GtkPlatform() override {
    menu_.reset();
    windows_.clear();
    if (app_ != nullptr) g_object_unref(app_);
  }

  int run(std::function<void()> on_ready) override {
    if (app_ != nullptr) {
      std::fputs("lomis: the event loop is already running\n", stderr);
      return 1;
    }
    if (!g_application_id_is_valid(options_.application_id.c_str())) {
      std::fprintf(stderr, "lomis: \"%s\" is not a valid application id\n", options_.application_id.c_str());
      return 1;
    }
    if (!gtk_init_check()) {
      std::fputs("lomis: cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY reaches one)\n", stderr);
      return 1;
    }
    on_ready_ = std::move(on_ready);
    app_ = gtk_application_new(options_.application_id.c_str(), G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app_, "activate", G_CALLBACK(on_activate), this);
    int status = g_application_run(G_APPLICATION(app_), 0, nullptr);

    running_ = false;
    menu_.reset();
    windows_.clear();
    g_object_unref(app_);
    app_ = nullptr;
    int code = exit_code_.value_or(status);
    exit_code_.reset();
    return code;
  }

  void post_to_main(std::function<void()> task) override {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_task, new std::function<void()>(std::move(task)),
                    delete_posted_task);
  }

  void request_exit(int code) override {
    if (exit_code_) return;
    exit_code_ = code;
    if (running_) g_application_quit(G_APPLICATION(app_));
  }

  Status create_window(const WindowOptions& options) override {
    if (!running_) return fail("windows can be created only while the event loop runs");
    if (find(options.label) != nullptr) {
      return fail("a window with label `" + options.label + "` already exists");
    }
    windows_.push_back(NativeWindow::open(app_, options, [this](const std::string& label) { forget(label); }));
    return {};
  }

  bool close_window(const std::string& label) override {
    NativeWindow* window = find(label);
    if (window == nullptr) return false;
    window->close();
    return true;
  }

  std::vector<std::string> window_labels() const override {
    std::vector<std::string> labels;
    for (const auto& window : windows_) labels.push_back(window->label());
    return labels;
  }

  bool has_window(const std::string& label) const override { return find(label) != nullptr; }

  bool set_title(const std::string& label, const std::string& title) override {
    NativeWindow* window = find(label);
    if (window == nullptr) return false;
    window->set_title(title);
    return true;
  }

  std::optional<std::string> title(const std::string& label) const override {
    if (const NativeWindow* window = find(label)) return window->title();
    return std::nullopt;
  }

  std::optional<std::string> current_url(const std::string& label) const override {
    if (const NativeWindow* window = find(label)) return window->current_url();
    return std::nullopt;
  }

  std::optional<bool> is_maximized(const std::string& label) const override {
    if (const NativeWindow* window = find(label)) return window->is_maximized();
    return std::nullopt;
  }

  std::optional<Size> inner_size(const std::string& label) const override {
    if (const NativeWindow* window = find(label)) return window->inner_size();
    return std::nullopt;
  }

  std::optional<Size> min_inner_size(const std::string& label) const override {
    if (const NativeWindow* window = find(label)) return window->min_inner_size();
    return std::nullopt;
  }

  bool has_native_window(const std::string& label) const override { return find(label) != nullptr; }

  bool set_titlebar_transparent(const std::string& label) override {
    NativeWindow* window = find(label);
    if (window == nullptr) return false;
    window->set_titlebar_transparent();
    return true;
  }

  // GTK always lays the content out below the header bar: there is nothing to clear.
  bool clear_full_size_content(const std::string& label) override { return find(label) != nullptr; }

  bool set_background_color(const std::string& label, Color color) override {
    NativeWindow* window = find(label);
    if (window == nullptr) return false;
    window->set_background_color(color);
    return true;
  }

  bool set_tabbing_mode_preferred(const std::string& label) override {
    NativeWindow* window = find(label);
    if (window == nullptr) return false;
    window->set_tabbing_mode_preferred();
    return true;
  }

  std::optional<bool> is_focused(const std::string& label) const override {
    if (const NativeWindow* window = find(label)) return window->is_focused();
    return std::nullopt;
  }

  bool add_to_tab_group(const std::string& target, const std::string& label) override {
    NativeWindow* host = find(target);
    NativeWindow* joining = find(label);
    if (host == nullptr || joining == nullptr || host == joining) return false;
    return joining->join_tab_group_of(*host);
  }

  std::vector<std::string> tab_group(const std::string& label) const override {
    const NativeWindow* window = find(label);
    if (window == nullptr) return {};
    std::vector<std::string> labels;
    for (const NativeWindow* member : window->tab_group_members()) labels.push_back(member->label());
    return labels;
  }

  Status install_app_menu(const std::vector<MenuEntry>& menu_bar, const AboutDetails& about,
                          MenuItemChosen on_chosen) override {
    if (!running_) return fail("the application menu can be installed only while the event loop runs");
    // The old menu goes first: the new one reuses its action names.
    menu_.reset();
    about_ = about;
    auto menu = gtk::AppMenu::install(
        app_, menu_bar,
        gtk::AppMenu::Handlers{
            .custom_item_chosen = std::move(on_chosen),
            .standard_item_chosen = [this](StandardMenuAction action) { perform_standard_action(action); },
        });
    if (!menu) return std::unexpected(menu.error());
    menu_ = std::move(*menu);
    return {};
  }

  bool set_menu_item_text(const std::string& id, const std::string& text) override {
    return menu_ != nullptr && menu_->set_text(id, text);
  }

  bool set_menu_item_enabled(const std::string& id, bool enabled) override {
    return menu_ != nullptr && menu_->set_enabled(id, enabled);
  }

  std::optional<MenuItemState> menu_item(const std::string& id) const override {
    return menu_ != nullptr ? menu_->item(id) : std::nullopt;
  }

  bool interface_style_is_dark() const override { return gtk::desktop_prefers_dark(); }

  void set_default_window_icon(ImageView icon) override {
    // Best effort: a window without the icon is still a working window.
    (void)default_icon_.set(icon);
  }

 private:
  static void on_activate(GtkApplication* app, gpointer self) {
    auto* platform = static_cast<GtkPlatform*>(self);
    if (platform->running_) return;
    // The loop lives until request_exit or the last window closes, not until the first
    // moment without a window: a task posted during start-up must still find it running.
    g_application_hold(G_APPLICATION(app));
    platform->running_ = true;
    platform->default_icon_.apply_to_display();
    if (platform->exit_code_) {
      g_application_quit(G_APPLICATION(app));
      return;
    }
    if (platform->on_ready_) platform->on_ready_();
  }

  NativeWindow* focused_window() const {
    for (const auto& window : windows_) {
      if (window->is_focused()) return window.get();
    }
    return nullptr;
  }

  // What a standard item does on this desktop; the editing items act on the focused page.
  void perform_standard_action(StandardMenuAction action) {
    using Action = StandardMenuAction;
    if (action == Action::about) return show_about();
    if (action == Action::quit) return request_exit(0);
    NativeWindow* window = focused_window();
    if (window == nullptr) return;
    switch (action) {
      case Action::close_window: window->close(); break;
      case Action::undo: window->execute_editing_command(WEBKIT_EDITING_COMMAND_UNDO); break;
      case Action::redo: window->execute_editing_command(WEBKIT_EDITING_COMMAND_REDO); break;
      case Action::cut: window->execute_editing_command(WEBKIT_EDITING_COMMAND_CUT); break;
      case Action::copy: window->execute_editing_command(WEBKIT_EDITING_COMMAND_COPY); break;
      case Action::paste: window->execute_editing_command(WEBKIT_EDITING_COMMAND_PASTE); break;
      case Action::select_all: window->execute_editing_command(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
      case Action::minimize: window->minimize(); break;
      case Action::zoom: window->toggle_maximized(); break;
      case Action::toggle_full_screen: window->toggle_full_screen(); break;
      default: break;
    }
  }

  void show_about() {
    GtkWidget* dialog = gtk_about_dialog_new();
    GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_program_name(about, about_.name.c_str());
    if (!about_.version.empty()) gtk_about_dialog_set_version(about, about_.version.c_str());
    // The window icon the application set is its logo as well.
    if (const char* icon = gtk_window_get_default_icon_name()) gtk_about_dialog_set_logo_icon_name(about, icon);
    if (NativeWindow* window = focused_window()) gtk_window_set_transient_for(GTK_WINDOW(dialog), window->toplevel());
    gtk_window_set_hide_on_close(GTK_WINDOW(dialog), FALSE);
    gtk_window_present(GTK_WINDOW(dialog));
  }

  void forget(const std::string& label) {
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [&](const auto& window) { return window->label() == label; });
    if (it == windows_.end()) return;
    // Deleting the window inside its own destroy signal is allowed: it touches nothing after.
    std::unique_ptr<NativeWindow> closed = std::move(*it);
    windows_.erase(it);
    closed.reset();
    if (windows_.empty() && running_) request_exit(0);
  }

  NativeWindow* find(const std::string& label) const {
    for (const auto& window : windows_) {
      if (window->label() == label) return window.get();
    }
    return nullptr;
  }

  GtkPlatformOptions options_;
  gtk::DefaultWindowIcon default_icon_;
  GtkApplication* app_ = nullptr;
  std::function<void()> on_ready_;
  bool running_ = false;
  std::optional<int> exit_code_;
  std::unique_ptr<gtk::AppMenu> menu_;
  AboutDetails about_;
  // In creation order, which is the order window_labels reports.
  std::vector<std::unique_ptr<NativeWindow>> windows_;
};

}  // namespace

std::unique_ptr<Platform> make_gtk_platform(GtkPlatformOptions options) {
  // Some GPU drivers show blank web views with the DMA-BUF renderer; a value set by the
  // user wins.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  gtk::install_quiet_log_writer();
  return std::make_unique<GtkPlatform>(std::move(options));
}

}  // namespace lomis::platform
