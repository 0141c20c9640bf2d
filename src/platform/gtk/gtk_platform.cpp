/*
 * Implements the platform layer on GTK and WebKitGTK. `run` registers a single-instance
 * GtkApplication. If another process already owns the application id, it forwards its link
 * arguments there and returns; otherwise it runs the loop, and `on_activate` sets `running_`,
 * attaches the URI schemes and calls `on_ready`. Windows live in `windows_` in creation order and
 * are found by label with a linear search. Each window's destroy callback reaches `forget`, which
 * drops it, reports `destroyed` and requests exit when the last one goes. Window events and close
 * vetoes go through one replaceable handler, and queued tasks check `alive_` before touching the
 * platform.
 */
#include "platform/gtk/gtk_platform.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gtk/gtk_dark_preference.h"
#include "platform/gtk/gtk_dialog_file_panel.h"
#include "platform/gtk/gtk_dialog_message.h"
#include "platform/gtk/gtk_file_drop.h"
#include "platform/gtk/gtk_icon.h"
#include "platform/gtk/gtk_launcher.h"
#include "platform/gtk/gtk_link_delivery.h"
#include "platform/gtk/gtk_main_thread.h"
#include "platform/gtk/gtk_menu.h"
#include "platform/gtk/gtk_page_menus.h"
#include "platform/gtk/gtk_process_start.h"
#include "platform/gtk/gtk_quiet_log.h"
#include "platform/gtk/gtk_script_message.h"
#include "platform/gtk/gtk_uri_scheme.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/gtk_window_events.h"
#include "platform/gtk/gtk_window_geometry.h"

namespace lomis::platform {
namespace {

using gtk::NativeWindow;

class GtkPlatform final : public Platform {
 public:
  // `options_` is declared before `default_icon_`, so the application id is already set when the
  // icon is built. `schemes_` resolves each requesting web view to its window through
  // `requesting_view`.
  explicit GtkPlatform(GtkPlatformOptions options)
      : options_(std::move(options)),
        default_icon_(options_.application_id),
        schemes_([this](WebKitWebView* view) { return requesting_view(view); }) {}

  // Clearing the handler first makes `send_window_event` answer `allow` for anything raised while
  // the windows below are torn down.
  ~GtkPlatform() override {
    // The handler may hold the application, whose teardown can still reach this platform.
    window_event_handler_ = nullptr;
    event_source_.reset();
    page_menus_.reset();
    menu_.reset();
    windows_.clear();
    // The application is released last, after everything built on it is gone.
    if (app_ != nullptr) g_object_unref(app_);
  }

  // Returns 1 for a second call, an invalid id, no display or a failed registration, and 0 after
  // handing links to a primary instance. Otherwise it returns the code given to `request_exit`, or
  // failing that the loop's own status.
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
    // One instance per application id: a later start hands its links to this one.
    app_ = gtk_application_new(options_.application_id.c_str(), G_APPLICATION_HANDLES_OPEN);
    g_signal_connect(app_, "activate", G_CALLBACK(on_activate), this);
    g_signal_connect(app_, "open", G_CALLBACK(on_open), this);
    // Links are taken from the arguments before registration, so a remote start has them ready to
    // forward.
    std::vector<std::string> links = gtk::link_arguments(process_start_.arguments);
    GError* error = nullptr;
    // Registration is what tells whether this process is the primary instance or a remote one.
    if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
      std::fprintf(stderr, "lomis: cannot register the application: %s\n", error->message);
      g_error_free(error);
      g_clear_object(&app_);
      return 1;
    }
    // Another process owns the id: this one only passes its links on and never runs a loop.
    if (g_application_get_is_remote(G_APPLICATION(app_))) {
      gtk::forward_to_primary(G_APPLICATION(app_), links);
      g_clear_object(&app_);
      return 0;
    }
    // Links of the first start arrive after launch, once the first window exists.
    start_links_ = std::move(links);
    // No argv is passed, so GApplication itself parses nothing; this start's links come from
    // `start_links_` in `on_activate`, not through "open".
    int status = g_application_run(G_APPLICATION(app_), 0, nullptr);
    release_running_instance();

    // With `running_` false, later `create_window` calls fail and `request_exit` only stores its
    // code.
    running_ = false;
    event_source_.reset();
    menu_.reset();
    windows_.clear();
    g_object_unref(app_);
    app_ = nullptr;
    // For example, `request_exit(3)` followed by a loop status of 0 returns 3; the reset lets a
    // later `run` start without a stale code.
    int code = exit_code_.value_or(status);
    exit_code_.reset();
    return code;
  }

  void post_to_main(std::function<void()> task) override { gtk::run_on_main(std::move(task)); }

  // The first code wins: `request_exit(2)` then `request_exit(0)` returns 2. Before activation the
  // code is only stored, and `on_activate` then quits at once.
  void request_exit(int code) override {
    if (exit_code_) return;
    exit_code_ = code;
    if (running_) g_application_quit(G_APPLICATION(app_));
  }

  // Fails before activation or on a duplicate label. The `created` event is sent last, once the
  // window is watched and wired.
  Status create_window(const WindowOptions& options) override {
    if (!running_) return fail("windows can be created only while the event loop runs");
    if (find(options.label) != nullptr) {
      return fail("a window with label `" + options.label + "` already exists");
    }
    windows_.push_back(NativeWindow::open(app_, options, script_messages_,
                                          [this](const std::string& label) { forget(label); }));
    NativeWindow& window = *windows_.back();
    // The tab's close button goes through `request_close`, so the window event handler can refuse.
    window.set_tab_close_action([this, label = options.label] { request_close(label); });
    g_signal_connect(window.toplevel(), "close-request", G_CALLBACK(on_close_request), this);
    if (event_source_) event_source_->watch(window);
    if (WebKitWebView* view = window.web_view()) {
      gtk::watch_file_drops(view, options.label, [this](const WindowEvent& event) { send_window_event(event); });
    }
    send_window_event(WindowEvent{.kind = WindowEventKind::created, .label = options.label});
    return {};
  }

  // Closes without sending `close_requested`, unlike `request_close`: the handler gets no say.
  bool close_window(const std::string& label) override {
    NativeWindow* window = find(label);
    if (window == nullptr) return false;
    window->close();
    return true;
  }

  // Labels come in creation order.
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

  // Returns false when either label is unknown or both name the same window; otherwise it returns
  // what the join reports.
  bool add_to_tab_group(const std::string& target, const std::string& label) override {
    NativeWindow* host = find(target);
    NativeWindow* joining = find(label);
    if (host == nullptr || joining == nullptr || host == joining) return false;
    return joining->join_tab_group_of(*host);
  }

  // An unknown label gives an empty list.
  std::vector<std::string> tab_group(const std::string& label) const override {
    const NativeWindow* window = find(label);
    if (window == nullptr) return {};
    std::vector<std::string> labels;
    for (const NativeWindow* member : window->tab_group_members()) labels.push_back(member->label());
    return labels;
  }

  std::optional<WindowGeometry> window_geometry(const std::string& label) const override {
    if (const NativeWindow* window = find(label)) return gtk::window_geometry(*window);
    return std::nullopt;
  }

  std::optional<WindowStates> window_states(const std::string& label) const override {
    if (const NativeWindow* window = find(label)) return gtk::window_states(*window);
    return std::nullopt;
  }

  std::optional<std::pair<Position, Size>> webview_bounds(const std::string& label) const override {
    if (const NativeWindow* window = find(label)) return gtk::webview_bounds(*window);
    return std::nullopt;
  }

  std::vector<Monitor> monitors() const override { return gtk::all_monitors(); }
  std::optional<Monitor> primary_monitor() const override { return gtk::primary_monitor(); }

  std::optional<Monitor> current_monitor(const std::string& label) const override {
    if (const NativeWindow* window = find(label)) return gtk::monitor_of(*window);
    return std::nullopt;
  }

  std::optional<Position> cursor_position() const override { return gtk::pointer_position(); }

  // Still returns true when the window has no toplevel, and then nothing changes.
  bool set_fullscreen(const std::string& label, bool fullscreen) override {
    NativeWindow* window = find(label);
    if (window == nullptr) return false;
    if (GtkWindow* toplevel = window->toplevel()) {
      if (fullscreen) {
        gtk_window_fullscreen(toplevel);
      } else {
        gtk_window_unfullscreen(toplevel);
      }
    }
    return true;
  }

  bool toggle_maximize(const std::string& label) override {
    NativeWindow* window = find(label);
    if (window == nullptr) return false;
    window->toggle_maximized();
    return true;
  }

  void set_window_event_handler(WindowEventHandler handler) override { window_event_handler_ = std::move(handler); }

  void register_uri_scheme(const std::string& scheme, SchemeHandler handler) override {
    schemes_.set(scheme, std::move(handler));
  }

  void set_script_message_handler(ScriptMessageHandler handler) override {
    script_messages_->set_handler(std::move(handler));
  }

  // The script always goes through the main-context queue, and the label is looked up only when
  // the task runs, so a window closed in between is skipped.
  void evaluate_script(const std::string& label, std::string script) override {
    // The task may outlive this platform in the main context's queue.
    gtk::run_on_main([alive = std::weak_ptr<int>(alive_), this, label, script = std::move(script)] {
      // Checked before `this` is touched, because the platform may be gone by then.
      if (alive.expired()) return;
      if (NativeWindow* window = find(label)) window->evaluate_script(script);
    });
  }

  // Fails before activation, because there is no application to attach the menu to.
  Status install_app_menu(const std::vector<MenuEntry>& menu_bar, const AboutDetails& about,
                          MenuItemChosen on_chosen) override {
    if (!running_) return fail("the application menu can be installed only while the event loop runs");
    // The old menu goes first: the new one reuses its action names.
    menu_.reset();
    // Stored before the install, so the About item shows these details.
    about_ = about;
    auto menu = gtk::AppMenu::install(
        app_, menu_bar,
        gtk::AppMenu::Handlers{
            .custom_item_chosen = std::move(on_chosen),
            .standard_item_chosen = [this](StandardMenuAction action) { perform_standard_action(action); },
        });
    // On failure `menu_` stays null, since the old menu is already gone, and the menu item setters
    // then return false.
    if (!menu) return std::unexpected(menu.error());
    menu_ = std::move(*menu);
    return {};
  }

  // Returns false when no menu is installed; otherwise it returns what the menu reports for `id`.
  bool set_menu_item_text(const std::string& id, const std::string& text) override {
    return menu_ != nullptr && menu_->set_text(id, text);
  }

  bool set_menu_item_enabled(const std::string& id, bool enabled) override {
    return menu_ != nullptr && menu_->set_enabled(id, enabled);
  }

  std::optional<MenuItemState> menu_item(const std::string& id) const override {
    return menu_ != nullptr ? menu_->item(id) : std::nullopt;
  }

  Status popup_menu(const std::string& window_label, const std::vector<MenuEntry>& entries, std::optional<Position> at,
                    MenuItemChosen on_chosen) override {
    NativeWindow* window = find(window_label);
    // A window without a web view is reported with the same message as a missing one.
    if (window == nullptr || window->web_view() == nullptr) return fail("no window is labelled `" + window_label + "`");
    return page_menus_->popup(GTK_WIDGET(window->web_view()), entries, at, std::move(on_chosen));
  }

  Status set_window_menu(const std::string& window_label, const std::vector<MenuEntry>& menu_bar,
                         MenuItemChosen on_chosen) override {
    NativeWindow* window = find(window_label);
    // Likewise, a window without a toplevel is reported as missing.
    if (window == nullptr || window->toplevel() == nullptr) return fail("no window is labelled `" + window_label + "`");
    return page_menus_->set_window_menu(window_label, window->toplevel(), menu_bar, std::move(on_chosen));
  }

  void show_message_box(MessageBoxRequest request, MessageBoxAnswer on_answer) override {
    // Without a loop the answer comes back at once as no answer. An unknown parent label only
    // gives a null parent.
    if (!running_) return on_answer(std::nullopt);
    gtk::show_message_dialog(toplevel_of(request.parent_label), request, std::move(on_answer));
  }

  void show_file_panel(FilePanelRequest request, FilePanelAnswer on_answer) override {
    if (!running_) return on_answer(std::nullopt);
    gtk::show_file_chooser(toplevel_of(request.parent_label), request, std::move(on_answer));
  }

  // The toplevel showing a window (its tab group's, for a tab); null for none.
  GtkWindow* toplevel_of(const std::string& label) const {
    const NativeWindow* window = find(label);
    return window != nullptr ? window->toplevel() : nullptr;
  }

  bool interface_style_is_dark() const override { return gtk::desktop_prefers_dark(); }

  void set_default_window_icon(ImageView icon) override {
    // Best effort: a window without the icon is still a working window.
    (void)default_icon_.set(icon);
  }

  Status open_with_default_handler(const std::string& target) override {
    return gtk::open_with_default_handler(target);
  }
  void open_with_application(const std::string& target, const std::string& application,
                             std::function<void(Status)> done) override {
    gtk::open_with_application(target, application, std::move(done));
  }
  void reveal_items(const std::vector<std::string>& paths, std::function<void(Status)> done) override {
    gtk::reveal_items(paths, std::move(done));
  }

  // Fed by the first start's link arguments and by every later start's "open" hand-over.
  void set_link_handlers(LinkHandlers handlers) override { link_handlers_ = std::move(handlers); }
  void release_running_instance() override {
    // Does nothing before `run` creates the application or after it has finished.
    if (app_ != nullptr) gtk::release_application_id(G_APPLICATION(app_));
  }
  std::optional<std::string> executable_path() const override { return process_start_.executable; }
  std::vector<std::string> start_arguments() const override { return process_start_.arguments; }

 private:
  // Runs for the first activation, and again when a later plain start arrives through the primary
  // instance.
  static void on_activate(GtkApplication* app, gpointer self) {
    auto* platform = static_cast<GtkPlatform*>(self);
    // A later plain start of the program: the user wants to see it.
    if (platform->running_) return platform->present_a_window();
    // The loop lives until request_exit or the last window closes, not until the first
    // moment without a window: a task posted during start-up must still find it running.
    g_application_hold(G_APPLICATION(app));
    // Set before `on_ready`, so windows can be created inside it.
    platform->running_ = true;
    platform->default_icon_.apply_to_display();
    // Before the first window: a web view only knows the schemes registered before it.
    platform->schemes_.attach();
    // An exit requested before activation ends the loop here, before any window or the ready
    // callback.
    if (platform->exit_code_) {
      g_application_quit(G_APPLICATION(app));
      return;
    }
    // The window list is rebuilt on each call, so the source always sees the current windows.
    platform->event_source_ = gtk::WindowEventSource::create(
        [platform] {
          std::vector<NativeWindow*> open;
          for (const auto& window : platform->windows_) open.push_back(window.get());
          return open;
        },
        [platform](const WindowEvent& event) { platform->send_window_event(event); });
    if (platform->on_ready_) platform->on_ready_();
    // The links go out on a queued task, after the windows made by `on_ready` exist. Emptying
    // `start_links_` makes sure they are delivered only once.
    if (!platform->start_links_.empty()) {
      gtk::run_on_main([alive = std::weak_ptr<int>(platform->alive_), platform] {
        if (alive.expired()) return;
        platform->deliver_links(std::exchange(platform->start_links_, {}));
      });
    }
  }

  // One hand-over from a later start: one delivery, the links in the order given.
  static void on_open(GApplication* app, GFile** files, gint count, const gchar*, gpointer self) {
    auto* platform = static_cast<GtkPlatform*>(self);
    std::vector<std::string> links = gtk::uris_of(files, count);
    // If a hand-over comes before activation, activation runs first, so `on_ready` and its windows
    // come before the links.
    if (!platform->running_) on_activate(GTK_APPLICATION(app), self);
    platform->present_a_window();
    platform->deliver_links(links);
  }

  // Links are dropped when no `opened_urls` handler is set.
  void deliver_links(const std::vector<std::string>& links) {
    // Copied: the handler may replace itself.
    LinkHandlers handlers = link_handlers_;
    if (handlers.opened_urls) handlers.opened_urls(links);
  }

  // Brings forward the focused window, else the first one created; with no windows it does
  // nothing.
  void present_a_window() {
    NativeWindow* window = focused_window();
    if (window == nullptr && !windows_.empty()) window = windows_.front().get();
    if (window != nullptr && window->toplevel() != nullptr) gtk_window_present(window->toplevel());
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
    // About and Quit need no window; every other action is ignored when no window has focus.
    if (action == Action::about) return show_about();
    if (action == Action::quit) return request_exit(0);
    NativeWindow* window = focused_window();
    if (window == nullptr) return;
    switch (action) {
      // Goes through `request_close`, so the window event handler can refuse.
      case Action::close_window: request_close(window->label()); break;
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
    // Closing destroys the dialog instead of hiding it, so nothing keeps a finished dialog around.
    gtk_window_set_hide_on_close(GTK_WINDOW(dialog), FALSE);
    gtk_window_present(GTK_WINDOW(dialog));
  }

  // With no handler set, every close is allowed.
  CloseDecision send_window_event(const WindowEvent& event) {
    if (!window_event_handler_) return CloseDecision::allow;
    // Copied: the handler may replace itself.
    WindowEventHandler handler = window_event_handler_;
    return handler(event);
  }

  bool close_allowed(const std::string& label) {
    return send_window_event(WindowEvent{.kind = WindowEventKind::close_requested, .label = label}) ==
           CloseDecision::allow;
  }

  // The user asks to close one window (its tab, or the Close Window item).
  void request_close(const std::string& label) {
    // The window is looked up again, because the handler run by `close_allowed` may already have
    // closed it.
    if (find(label) == nullptr || !close_allowed(label)) return;
    if (NativeWindow* window = find(label)) window->close();
  }

  // The user asks to close a toplevel: every window in it is asked. When all agree GTK
  // destroys the toplevel; otherwise only those that agreed close, as tabs.
  static gboolean on_close_request(GtkWindow* toplevel, gpointer self) {
    auto* platform = static_cast<GtkPlatform*>(self);
    std::vector<std::string> labels;
    for (const auto& window : platform->windows_) {
      if (window->toplevel() == toplevel) labels.push_back(window->label());
    }
    std::vector<std::string> closing;
    for (const std::string& label : labels) {
      if (platform->close_allowed(label)) closing.push_back(label);
    }
    if (closing.size() == labels.size()) return FALSE;
    for (const std::string& label : closing) {
      if (NativeWindow* window = platform->find(label)) window->close();
    }
    return TRUE;
  }

  // Called from a window's destroy path. The window is erased before it is destroyed, so lookups
  // made during its destruction no longer find it.
  void forget(const std::string& label) {
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [&](const auto& window) { return window->label() == label; });
    if (it == windows_.end()) return;
    // Deleting the window inside its own destroy signal is allowed: it touches nothing after.
    std::unique_ptr<NativeWindow> closed = std::move(*it);
    windows_.erase(it);
    closed.reset();
    if (event_source_) event_source_->forget(label);
    page_menus_->forget(label);
    send_window_event(WindowEvent{.kind = WindowEventKind::destroyed, .label = label});
    // `running_` is already false when `run` or the destructor clears the windows, so teardown
    // does not request an exit. Closing the last window while the loop runs ends it with code 0,
    // unless a code was set earlier.
    if (windows_.empty() && running_) request_exit(0);
  }

  // A null or unknown view gives an empty result.
  gtk::RequestingView requesting_view(WebKitWebView* view) const {
    for (const auto& window : windows_) {
      if (view != nullptr && window->web_view() == view) return {window->label(), window->web_view_life()};
    }
    return {};
  }

  // Returns the first match; `create_window` keeps labels unique.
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
  std::unique_ptr<gtk::PageMenus> page_menus_ =
      std::make_unique<gtk::PageMenus>([this](StandardMenuAction action) { perform_standard_action(action); });
  AboutDetails about_;
  // In creation order, which is the order window_labels reports.
  std::vector<std::unique_ptr<NativeWindow>> windows_;
  // Shared with every window's web view, so a handler set later reaches every view.
  std::shared_ptr<gtk::ScriptMessageRelay> script_messages_ = std::make_shared<gtk::ScriptMessageRelay>();
  gtk::UriSchemes schemes_;
  WindowEventHandler window_event_handler_;
  std::shared_ptr<gtk::WindowEventSource> event_source_;
  LinkHandlers link_handlers_;
  std::vector<std::string> start_links_;
  // Read once at construction, before any update can replace the executable on disk.
  const gtk::ProcessStart process_start_ = gtk::read_process_start();
  // Expires with this platform, for tasks it queued on the main context.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<Platform> make_gtk_platform(GtkPlatformOptions options) {
  // Some GPU drivers show blank web views with the DMA-BUF renderer; a value set by the
  // user wins.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  // Installed here, before `run` initialises GTK, so messages from start-up are filtered too.
  gtk::install_quiet_log_writer();
  return std::make_unique<GtkPlatform>(std::move(options));
}

}  // namespace lomis::platform
