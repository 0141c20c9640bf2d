#pragma once
// An in-process platform for tests: it keeps windows as plain records, logs every
// native effect it is asked for, and runs its loop on the calling thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace lomis::platform {

struct HeadlessWindow {
  WindowOptions options;
  std::string title;
  bool maximized = false;
  bool titlebar_transparent = false;
  bool full_size_content = true;
  std::optional<Color> background_color;
  bool tabbing_mode_preferred = false;
  // What the web view shows now; starts as options.url.
  std::string url;
  // Knobs a test turns; `maximized` above and the focus the platform keeps win over the
  // same fields of `states`. The inner size starts as options.inner_size.
  WindowGeometry geometry;
  WindowStates states;
  Position webview_position;
};

class HeadlessPlatform;

// A dialog the program asked for, and whether a test has answered it yet.
struct HeadlessMessageBox {
  MessageBoxRequest request;
  bool answered = false;
};
struct HeadlessFilePanel {
  FilePanelRequest request;
  bool answered = false;
};

// What the program asked the desktop to open or reveal.
struct HeadlessLaunch {
  enum class Kind { default_handler, application, reveal };
  Kind kind = Kind::default_handler;
  std::string target;       // default_handler, application
  std::string application;  // application
  std::vector<std::string> paths;  // reveal
  bool operator==(const HeadlessLaunch&) const = default;
};

// One scheme request played by a test, and the answer it gets.
class HeadlessSchemeCall {
 public:
  // The answer, once the handler's responder has delivered it on the loop's thread.
  std::optional<SchemeResponse> response() const;
  // Waits for the answer; see HeadlessPlatform::wait_until for the thread rules. nullopt
  // when none came in time, as for a call the handler dropped.
  std::optional<SchemeResponse> wait(std::chrono::milliseconds timeout);

 private:
  friend class HeadlessPlatform;
  explicit HeadlessSchemeCall(HeadlessPlatform& platform) : platform_(platform) {}
  void answer(SchemeResponse response);

  HeadlessPlatform& platform_;
  mutable std::mutex mutex_;
  std::optional<SchemeResponse> response_;
};

class HeadlessPlatform : public Platform {
 public:
  // Knobs a test turns before it runs the program.
  bool dark = false;
  bool native_windows = true;
  std::optional<std::string> create_window_error;
  std::optional<std::string> install_menu_error;
  // Windows whose focus query, current URL or native window cannot be had.
  std::set<std::string> focus_query_fails;
  std::set<std::string> current_url_fails;
  std::set<std::string> without_native_window;
  std::vector<Monitor> monitor_list;
  std::optional<size_t> primary_monitor_index;
  // Label -> index into monitor_list; windows without an entry are on no monitor.
  std::map<std::string, size_t> monitor_of_window;
  std::optional<Position> cursor;
  // What the process started as; a test sets them before the program reads them.
  std::optional<std::string> executable;
  std::vector<std::string> arguments;
  // When set, every open and reveal fails with this text (and is still recorded).
  std::optional<std::string> launch_error;

  HeadlessPlatform() = default;
  ~HeadlessPlatform() override;

  int run(std::function<void()> on_ready) override;
  void post_to_main(std::function<void()> task) override;
  void request_exit(int code) override;

  Status create_window(const WindowOptions& options) override;
  bool close_window(const std::string& label) override;
  std::vector<std::string> window_labels() const override;
  bool has_window(const std::string& label) const override;
  bool set_title(const std::string& label, const std::string& title) override;
  std::optional<std::string> title(const std::string& label) const override;
  std::optional<std::string> current_url(const std::string& label) const override;
  std::optional<bool> is_maximized(const std::string& label) const override;
  std::optional<Size> inner_size(const std::string& label) const override;
  std::optional<Size> min_inner_size(const std::string& label) const override;

  bool has_native_window(const std::string& label) const override;
  bool set_titlebar_transparent(const std::string& label) override;
  bool clear_full_size_content(const std::string& label) override;
  bool set_background_color(const std::string& label, Color color) override;
  bool set_tabbing_mode_preferred(const std::string& label) override;

  std::optional<bool> is_focused(const std::string& label) const override;
  bool add_to_tab_group(const std::string& target, const std::string& label) override;
  std::vector<std::string> tab_group(const std::string& label) const override;

  Status install_app_menu(const std::vector<MenuEntry>& menu_bar, const AboutDetails& about,
                          MenuItemChosen on_chosen) override;
  bool set_menu_item_text(const std::string& id, const std::string& text) override;
  bool set_menu_item_enabled(const std::string& id, bool enabled) override;
  std::optional<MenuItemState> menu_item(const std::string& id) const override;
  Status popup_menu(const std::string& window_label, const std::vector<MenuEntry>& entries, std::optional<Position> at,
                  MenuItemChosen on_chosen) override;
  Status set_window_menu(const std::string& window_label, const std::vector<MenuEntry>& menu_bar,
                         MenuItemChosen on_chosen) override;

  bool interface_style_is_dark() const override { return dark; }
  void set_default_window_icon(ImageView icon) override;

  void show_message_box(MessageBoxRequest request, MessageBoxAnswer on_answer) override;
  void show_file_panel(FilePanelRequest request, FilePanelAnswer on_answer) override;

  Status open_with_default_handler(const std::string& target) override;
  void open_with_application(const std::string& target, const std::string& application,
                             std::function<void(Status)> done) override;
  void reveal_items(const std::vector<std::string>& paths, std::function<void(Status)> done) override;
  // Every open and reveal asked for so far, in order. Any thread.
  std::vector<HeadlessLaunch> launches() const;

  void set_link_handlers(LinkHandlers handlers) override;
  std::optional<std::string> executable_path() const override { return executable; }
  std::vector<std::string> start_arguments() const override { return arguments; }
  // Calls `on_running_instance_released`, which a test sets to see the release.
  void release_running_instance() override {
    if (on_running_instance_released) on_running_instance_released();
  }
  std::function<void()> on_running_instance_released;

  std::optional<WindowGeometry> window_geometry(const std::string& label) const override;
  std::optional<WindowStates> window_states(const std::string& label) const override;
  std::optional<std::pair<Position, Size>> webview_bounds(const std::string& label) const override;
  std::vector<Monitor> monitors() const override { return monitor_list; }
  std::optional<Monitor> primary_monitor() const override;
  std::optional<Monitor> current_monitor(const std::string& label) const override;
  std::optional<Position> cursor_position() const override { return cursor; }
  bool set_fullscreen(const std::string& label, bool fullscreen) override;
  bool toggle_maximize(const std::string& label) override;
  void set_window_event_handler(WindowEventHandler handler) override;

  void register_uri_scheme(const std::string& scheme, SchemeHandler handler) override;
  void set_script_message_handler(ScriptMessageHandler handler) override;
  void evaluate_script(const std::string& label, std::string script) override;

  // What a test inspects afterwards.
  const HeadlessWindow* window(const std::string& label) const;
  // Every native effect in the order it was asked for, e.g. "create_window main".
  const std::vector<std::string>& log() const { return log_; }
  const std::optional<ImageView>& default_window_icon() const { return default_window_icon_; }
  const std::optional<std::vector<MenuEntry>>& installed_menu() const { return menu_bar_; }
  const AboutDetails& about_details() const { return about_; }
  // The context menu shown last, while it is open (until an item is chosen from it).
  struct ShownPopup {
    std::string window_label;
    std::vector<MenuEntry> entries;
    std::optional<Position> at;
  };
  const std::optional<ShownPopup>& open_popup() const { return popup_; }
  // A window's own menu bar; nullopt when it shows the application's.
  std::optional<std::vector<MenuEntry>> window_menu(const std::string& label) const;

  // What a user does, played by a test.
  // Chooses a custom item as a click would: false, and nothing sent, when no installed
  // item has that id or the item is disabled.
  bool choose_menu_item(const std::string& id);
  // The same for the open context menu (which then closes) and for a window's own menu bar.
  bool choose_popup_item(const std::string& id);
  bool choose_window_menu_item(const std::string& label, const std::string& id);
  // Gives the keyboard focus to a window, or to none (nullopt).
  void focus(std::optional<std::string> label);
  // The page of a window navigates.
  void navigate(const std::string& label, const std::string& url);

  // Every dialog shown so far, in the order shown. Any thread.
  std::vector<HeadlessMessageBox> message_boxes() const;
  std::vector<HeadlessFilePanel> file_panels() const;
  // The user answers dialog number `index` (of the lists above): presses a button, or closes
  // the box (nullopt); chooses paths, or cancels (nullopt). The answer runs on the loop as
  // a real one does. False, answering nothing, for an unknown or already answered dialog or
  // a button the box does not have. Any thread.
  bool answer_message_box(size_t index, std::optional<size_t> pressed);
  bool answer_file_panel(size_t index, std::optional<std::vector<std::string>> paths);

  // The desktop hands over links or an activity, as it would after the user opened a
  // link of the application's scheme. Loop thread only (or before the loop runs). Nothing
  // happens without a handler; an activity is then declined.
  void open_urls(const std::vector<std::string>& urls);
  bool continue_activity(const ContinuedActivity& activity);

  // What a page does through its web view, played by a test. Each may be called from the
  // loop's thread (or before the loop runs), where the handler runs at once, or from any
  // other thread once the loop runs (its on_ready has been called), where the call is
  // queued to the loop.
  //
  // Sends `request` to the handler of the scheme its URL names. The answer comes back as a
  // real one does: through the loop, and dropped when request.webview_label names a window
  // that has closed by then. Fails when no handler is registered for the scheme.
  Result<std::shared_ptr<HeadlessSchemeCall>> send_scheme_request(SchemeRequest request);
  // Posts `text` as window.ipc.postMessage(text) would from the page at `frame_url`.
  void post_script_message(const std::string& label, const std::string& frame_url, const std::string& text);

  // Every script run in the web view of `label`, in order. Any thread.
  std::vector<std::string> evaluated_scripts(const std::string& label) const;
  // The first script run in `label` that this function has not returned before, waiting up
  // to `timeout` for it (see wait_until).
  std::optional<std::string> next_evaluated_script(const std::string& label, std::chrono::milliseconds timeout);
  // The schemes with a handler, in name order.
  std::vector<std::string> registered_schemes() const;

  // Waits until `done` holds or `timeout` passes and returns the last `done`. On the loop's
  // thread (or before the loop runs) it runs the queued tasks meanwhile, so answers given
  // from other threads arrive; on any other thread it polls, so `done` must be safe to call
  // from that thread.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  // The user asks to close a window (its close button): the window event handler decides.
  // False for an unknown window. Loop thread only.
  bool request_close(const std::string& label);
  // Something happens to a window (resize, focus, a file drag, ...): the event goes to the
  // window event handler as the real desktop would send it. Loop thread only.
  void play_window_event(const WindowEvent& event);
  // A window whose web view a test changes in place; nullptr for an unknown label.
  HeadlessWindow* mutable_window(const std::string& label) { return find(label); }

 private:
  HeadlessWindow* find(const std::string& label);
  CloseDecision send_window_event(const WindowEvent& event);
  WindowEventHandler window_event_handler_;
  LinkHandlers link_handlers_;
  MenuEntry* find_menu_item(const std::string& id);
  const MenuEntry* find_menu_item(const std::string& id) const;

  std::map<std::string, HeadlessWindow> windows_;
  std::vector<std::string> creation_order_;
  std::vector<std::string> log_;
  std::optional<ImageView> default_window_icon_;
  std::optional<std::string> focused_;
  // Label -> the label of the first window of its tab group.
  std::map<std::string, std::string> group_of_;
  std::optional<std::vector<MenuEntry>> menu_bar_;
  AboutDetails about_;
  MenuItemChosen on_menu_item_chosen_;
  std::optional<ShownPopup> popup_;
  MenuItemChosen on_popup_item_chosen_;
  struct WindowMenu {
    std::vector<MenuEntry> menu_bar;
    MenuItemChosen on_chosen;
  };
  std::map<std::string, WindowMenu> window_menus_;

  // Whether the calling thread may run loop tasks: it is the loop's, or no loop runs.
  bool on_loop_thread() const;
  // Runs `task` on the loop: at once when on its thread, else queued.
  void run_on_loop(std::function<void()> task);
  // Runs the next queued task, waiting for one until `deadline` (for ever without one);
  // false when none ran or the loop has been asked to end.
  bool run_next_task(std::optional<std::chrono::steady_clock::time_point> deadline);

  mutable std::mutex dialogs_mutex_;
  std::vector<HeadlessMessageBox> message_boxes_;
  std::vector<MessageBoxAnswer> message_box_answers_;
  std::vector<HeadlessFilePanel> file_panels_;
  std::vector<FilePanelAnswer> file_panel_answers_;

  mutable std::mutex launches_mutex_;
  std::vector<HeadlessLaunch> launches_;
  Status record_launch(HeadlessLaunch launch);

  mutable std::mutex handlers_mutex_;
  std::map<std::string, SchemeHandler> scheme_handlers_;
  ScriptMessageHandler script_message_handler_;

  mutable std::mutex scripts_mutex_;
  std::map<std::string, std::vector<std::string>> evaluated_scripts_;
  std::map<std::string, size_t> scripts_taken_;

  mutable std::mutex queue_mutex_;
  std::condition_variable queue_ready_;
  std::deque<std::function<void()>> queue_;
  std::optional<int> exit_code_;
  std::optional<std::thread::id> loop_thread_;
};

}  // namespace lomis::platform
