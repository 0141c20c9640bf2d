/*
 * Implements the platform interface with no windowing system, keeping windows, tab groups, menus,
 * dialogs, launches and scripts as plain records that tests drive and inspect. A task queue,
 * guarded by queue_mutex_ and signalled through queue_ready_, stands in for the main loop. run
 * records the calling thread as the loop thread, and run_on_loop executes a task at once on that
 * thread or queues it from any other. Work that a real backend finishes later, such as script
 * evaluation or scheme answers, is posted to the queue, and wait_until lets a caller pump the
 * queue until a condition holds. Public fields such as create_window_error or native_windows make
 * chosen operations fail, and many operations append a line to log_.
 */
#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace lomis::platform {

// The loop thread is recorded before on_ready runs, so run_on_loop calls made from on_ready
// execute inline. The loop ends once request_exit has been called, leaving any still-queued tasks
// unrun, and run returns the first code passed to request_exit.
int HeadlessPlatform::run(std::function<void()> on_ready) {
  {
    std::lock_guard lock(queue_mutex_);
    loop_thread_ = std::this_thread::get_id();
  }
  on_ready();
  while (run_next_task(std::nullopt)) {
  }
  std::lock_guard lock(queue_mutex_);
  // Cleared on the way out, so that afterwards every thread counts as the loop thread again.
  loop_thread_.reset();
  return exit_code_.value_or(0);
}

// Blocks until a task or an exit request arrives, or until the deadline if one is given; it
// returns false on timeout or exit. An exit request wins over tasks still waiting. The task runs
// after the lock is released, so it can post more tasks or request exit without deadlocking.
bool HeadlessPlatform::run_next_task(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::function<void()> task;
  {
    std::unique_lock lock(queue_mutex_);
    auto ready = [&] { return exit_code_ || !queue_.empty(); };
    if (!deadline) {
      queue_ready_.wait(lock, ready);
    } else if (!queue_ready_.wait_until(lock, *deadline, ready)) {
      return false;
    }
    if (exit_code_) return false;
    task = std::move(queue_.front());
    queue_.pop_front();
  }
  task();
  return true;
}

bool HeadlessPlatform::on_loop_thread() const {
  std::lock_guard lock(queue_mutex_);
  // When no loop is running, before run or after it, every thread counts as the loop thread, and
  // run_on_loop runs tasks inline.
  return !loop_thread_ || *loop_thread_ == std::this_thread::get_id();
}

void HeadlessPlatform::run_on_loop(std::function<void()> task) {
  if (on_loop_thread()) {
    task();
  } else {
    post_to_main(std::move(task));
  }
}

// Returns true as soon as done() holds, and otherwise done()'s value once the timeout has passed.
// On the loop thread it pumps tasks in rounds of at most 5 ms; on any other thread it only sleeps
// and relies on the loop thread to run them. For example, with a 12 ms timeout, the rounds end at
// 5, 10 and 12 ms.
bool HeadlessPlatform::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return done();
    // Asked each round: a loop may start on another thread meanwhile. Short rounds, because
    // `done` can also turn true without a task, e.g. set by the loop's own thread.
    auto round_end = std::min(deadline, now + std::chrono::milliseconds(5));
    if (on_loop_thread()) {
      run_next_task(round_end);
    } else {
      std::this_thread::sleep_until(round_end);
    }
  }
  return true;
}

// Tasks run in the order they were posted. The notification is sent after the lock is released, so
// a woken waiter can take the mutex at once.
void HeadlessPlatform::post_to_main(std::function<void()> task) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(task));
  }
  queue_ready_.notify_all();
}

void HeadlessPlatform::request_exit(int code) {
  {
    std::lock_guard lock(queue_mutex_);
    // Only the first exit code is kept; later requests just wake the loop again.
    if (!exit_code_) exit_code_ = code;
  }
  queue_ready_.notify_all();
}

// Duplicates are checked before the injected error, so a duplicate label is still reported as a
// duplicate. The new window leads a tab group of its own and becomes focused, and its created
// event reaches the handler before this returns.
Status HeadlessPlatform::create_window(const WindowOptions& options) {
  if (windows_.contains(options.label)) return fail("a window with label `" + options.label + "` already exists");
  if (create_window_error) return fail(*create_window_error);
  // The outer size equals the inner size because there is no frame to add.
  windows_[options.label] = HeadlessWindow{
      .options = options,
      .title = options.title,
      .maximized = options.maximized,
      .url = options.url,
      .geometry = WindowGeometry{.inner_size = options.inner_size, .outer_size = options.inner_size},
  };
  creation_order_.push_back(options.label);
  group_of_[options.label] = options.label;
  // A new window is shown and focused, as on a desktop.
  focused_ = options.label;
  log_.push_back("create_window " + options.label);
  send_window_event(WindowEvent{.kind = WindowEventKind::created, .label = options.label});
  return {};
}

// An unknown label returns false and sends no event.
bool HeadlessPlatform::close_window(const std::string& label) {
  if (!windows_.erase(label)) return false;
  std::erase(creation_order_, label);
  if (focused_ == label) focused_.reset();
  if (auto it = group_of_.find(label); it != group_of_.end()) {
    std::string leader = it->second;
    group_of_.erase(it);
    // The group keeps its name while any window of it is open.
    std::optional<std::string> successor;
    // Every remaining member of the closed window's group is pointed at the first of them the
    // iteration meets, so the members stay one group under a leader that is still open.
    for (auto& [member, group] : group_of_) {
      if (group != leader) continue;
      if (!successor) successor = member;
      group = *successor;
    }
  }
  log_.push_back("close_window " + label);
  send_window_event(WindowEvent{.kind = WindowEventKind::destroyed, .label = label});
  // Closing the last window ends the application.
  if (windows_.empty()) request_exit(0);
  return true;
}

// Labels in creation order, with closed windows removed.
std::vector<std::string> HeadlessPlatform::window_labels() const { return creation_order_; }

bool HeadlessPlatform::has_window(const std::string& label) const { return windows_.contains(label); }

HeadlessWindow* HeadlessPlatform::find(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

const HeadlessWindow* HeadlessPlatform::window(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

bool HeadlessPlatform::set_title(const std::string& label, const std::string& title) {
  HeadlessWindow* window = find(label);
  if (!window) return false;
  window->title = title;
  log_.push_back("set_title " + label);
  return true;
}

std::optional<std::string> HeadlessPlatform::title(const std::string& label) const {
  const HeadlessWindow* w = window(label);
  return w ? std::optional(w->title) : std::nullopt;
}

std::optional<std::string> HeadlessPlatform::current_url(const std::string& label) const {
  const HeadlessWindow* w = window(label);
  // current_url_fails lets a test make this lookup fail for chosen windows that are open.
  if (!w || current_url_fails.contains(label)) return std::nullopt;
  return w->url;
}

std::optional<bool> HeadlessPlatform::is_maximized(const std::string& label) const {
  const HeadlessWindow* w = window(label);
  return w ? std::optional(w->maximized) : std::nullopt;
}

std::optional<Size> HeadlessPlatform::inner_size(const std::string& label) const {
  const HeadlessWindow* w = window(label);
  // Reports the size from the creation options, not geometry.inner_size.
  return w ? std::optional(w->options.inner_size) : std::nullopt;
}

std::optional<Size> HeadlessPlatform::min_inner_size(const std::string& label) const {
  const HeadlessWindow* w = window(label);
  return w ? w->options.min_inner_size : std::nullopt;
}

// A window counts as native only if native windows are switched on and its label is not in
// without_native_window. The title-bar, background and tabbing setters below check only the global
// switch.
bool HeadlessPlatform::has_native_window(const std::string& label) const {
  return native_windows && windows_.contains(label) && !without_native_window.contains(label);
}

bool HeadlessPlatform::set_titlebar_transparent(const std::string& label) {
  HeadlessWindow* window = find(label);
  if (!window || !native_windows) return false;
  window->titlebar_transparent = true;
  log_.push_back("set_titlebar_transparent " + label);
  return true;
}

bool HeadlessPlatform::clear_full_size_content(const std::string& label) {
  HeadlessWindow* window = find(label);
  if (!window || !native_windows) return false;
  window->full_size_content = false;
  log_.push_back("clear_full_size_content " + label);
  return true;
}

bool HeadlessPlatform::set_background_color(const std::string& label, Color color) {
  HeadlessWindow* window = find(label);
  if (!window || !native_windows) return false;
  window->background_color = color;
  // Each colour channel is written with four decimals and alpha with one, each after a space. For
  // example, opaque red on window w is logged as "set_background_color w 1.0000 0.0000 0.0000
  // 1.0".
  char components[96];
  std::snprintf(components, sizeof components, " %.4f %.4f %.4f %.1f", color.red, color.green, color.blue,
                color.alpha);
  log_.push_back("set_background_color " + label + components);
  return true;
}

bool HeadlessPlatform::set_tabbing_mode_preferred(const std::string& label) {
  HeadlessWindow* window = find(label);
  if (!window || !native_windows) return false;
  window->tabbing_mode_preferred = true;
  log_.push_back("set_tabbing_mode_preferred " + label);
  return true;
}

void HeadlessPlatform::set_default_window_icon(ImageView icon) {
  default_window_icon_ = icon;
  log_.push_back("set_default_window_icon");
}

}  // namespace lomis::platform

namespace lomis::platform {

// At most one window is focused at a time: the one whose label is in focused_. focus_query_fails
// makes the query fail for chosen windows.
std::optional<bool> HeadlessPlatform::is_focused(const std::string& label) const {
  if (!windows_.contains(label) || focus_query_fails.contains(label)) return std::nullopt;
  return focused_ == label;
}

// The two windows must be different and both must have native windows. The joining window takes
// the target's leader rather than the target itself, so groups never nest; a window already in
// another group just moves, and the joining window becomes focused.
bool HeadlessPlatform::add_to_tab_group(const std::string& target, const std::string& label) {
  if (target == label || !has_native_window(target) || !has_native_window(label)) return false;
  const std::string leader = group_of_.at(target);
  group_of_[label] = leader;
  focused_ = label;
  log_.push_back("add_to_tab_group " + target + " " + label);
  return true;
}

// Lists, in creation order, every window whose leader is the same as this window's leader; an
// unknown label gives an empty list.
std::vector<std::string> HeadlessPlatform::tab_group(const std::string& label) const {
  auto it = group_of_.find(label);
  if (it == group_of_.end()) return {};
  std::vector<std::string> members;
  for (const std::string& window : creation_order_) {
    if (group_of_.at(window) == it->second) members.push_back(window);
  }
  return members;
}

namespace {

// Checks what every backend refuses, so that tests see the same errors as a real menu.
Status check_custom_ids(const std::vector<MenuEntry>& entries, std::set<std::string>& seen) {
  // Walks submenus depth first and shares one `seen` set, so an id must be unique across the whole
  // tree. Submenus need no id of their own; only custom items must have an id that is non-empty
  // and unused.
  for (const MenuEntry& entry : entries) {
    if (entry.kind == MenuEntryKind::submenu) {
      if (auto status = check_custom_ids(entry.children, seen); !status) return status;
    }
    if (entry.kind != MenuEntryKind::custom_item) continue;
    if (entry.id.empty()) return fail("menu item \"" + entry.text + "\" has no id");
    if (!seen.insert(entry.id).second) return fail("menu item id `" + entry.id + "` is used twice");
  }
  return {};
}

// A depth-first search that returns a pointer with the same constness as `entries`, so one
// template serves both the const and the non-const lookup; the final cast gives nullptr in that
// pointer type.
template <class Entries>
auto* find_custom(Entries& entries, const std::string& id) {
  for (auto& entry : entries) {
    if (entry.kind == MenuEntryKind::custom_item && entry.id == id) return &entry;
    if (entry.kind == MenuEntryKind::submenu) {
      if (auto* found = find_custom(entry.children, id)) return found;
    }
  }
  return static_cast<decltype(&entries.front())>(nullptr);
}

}  // namespace

// Everything is validated before anything is stored, so a rejected menu leaves the previous menu
// and its listener in place.
Status HeadlessPlatform::install_app_menu(const std::vector<MenuEntry>& menu_bar, const AboutDetails& about,
                                          MenuItemChosen on_chosen) {
  if (install_menu_error) return fail(*install_menu_error);
  std::set<std::string> seen;
  if (auto status = check_custom_ids(menu_bar, seen); !status) return status;
  menu_bar_ = menu_bar;
  about_ = about;
  on_menu_item_chosen_ = std::move(on_chosen);
  log_.push_back("install_app_menu");
  return {};
}

MenuEntry* HeadlessPlatform::find_menu_item(const std::string& id) {
  return menu_bar_ ? find_custom(*menu_bar_, id) : nullptr;
}

const MenuEntry* HeadlessPlatform::find_menu_item(const std::string& id) const {
  return menu_bar_ ? find_custom(*menu_bar_, id) : nullptr;
}

// Edits the stored menu in place; an unknown id, or no installed menu, gives false.
bool HeadlessPlatform::set_menu_item_text(const std::string& id, const std::string& text) {
  MenuEntry* item = find_menu_item(id);
  if (!item) return false;
  item->text = text;
  return true;
}

bool HeadlessPlatform::set_menu_item_enabled(const std::string& id, bool enabled) {
  MenuEntry* item = find_menu_item(id);
  if (!item) return false;
  item->enabled = enabled;
  return true;
}

std::optional<MenuItemState> HeadlessPlatform::menu_item(const std::string& id) const {
  const MenuEntry* item = find_menu_item(id);
  if (!item) return std::nullopt;
  return MenuItemState{item->text, item->enabled};
}

// Simulates a user's choice. A disabled item, an unknown id or a missing listener gives false, and
// nothing is called.
bool HeadlessPlatform::choose_menu_item(const std::string& id) {
  const MenuEntry* item = find_menu_item(id);
  if (!item || !item->enabled || !on_menu_item_chosen_) return false;
  // Copied: the listener may install another menu.
  MenuItemChosen listener = on_menu_item_chosen_;
  listener(id);
  return true;
}

Status HeadlessPlatform::popup_menu(const std::string& window_label, const std::vector<MenuEntry>& entries,
                                    std::optional<Position> at, MenuItemChosen on_chosen) {
  // popup_ holds a single menu, so a new popup replaces the previous one along with its listener.
  if (find(window_label) == nullptr) return fail("no window is labelled `" + window_label + "`");
  popup_ = ShownPopup{window_label, entries, at};
  on_popup_item_chosen_ = std::move(on_chosen);
  log_.push_back("popup_menu " + window_label);
  return {};
}

Status HeadlessPlatform::set_window_menu(const std::string& window_label, const std::vector<MenuEntry>& menu_bar,
                                         MenuItemChosen on_chosen) {
  if (find(window_label) == nullptr) return fail("no window is labelled `" + window_label + "`");
  // Only top-level entries have to be submenus. An empty bar removes the window's menu instead of
  // storing an empty one.
  for (const MenuEntry& entry : menu_bar) {
    if (entry.kind != MenuEntryKind::submenu) return fail("the menu bar holds submenus only, not \"" + entry.text + "\"");
  }
  if (menu_bar.empty()) {
    window_menus_.erase(window_label);
  } else {
    window_menus_[window_label] = WindowMenu{menu_bar, std::move(on_chosen)};
  }
  log_.push_back("set_window_menu " + window_label);
  return {};
}

std::optional<std::vector<MenuEntry>> HeadlessPlatform::window_menu(const std::string& label) const {
  auto found = window_menus_.find(label);
  if (found == window_menus_.end()) return std::nullopt;
  return found->second.menu_bar;
}

// Choosing an item closes the popup: the listener is moved out and popup_ is reset before the
// call. A second choice then returns false, and the listener is free to open a new popup.
bool HeadlessPlatform::choose_popup_item(const std::string& id) {
  if (!popup_) return false;
  const MenuEntry* item = find_custom(popup_->entries, id);
  if (!item || !item->enabled || !on_popup_item_chosen_) return false;
  // The id may live in the entries of the menu that closes now.
  std::string chosen = id;
  MenuItemChosen listener = std::move(on_popup_item_chosen_);
  popup_.reset();
  listener(chosen);
  return true;
}

// Unlike a popup, a window menu stays installed after a choice, so its listener is copied rather
// than moved.
bool HeadlessPlatform::choose_window_menu_item(const std::string& label, const std::string& id) {
  auto found = window_menus_.find(label);
  if (found == window_menus_.end()) return false;
  const MenuEntry* item = find_custom(found->second.menu_bar, id);
  if (!item || !item->enabled || !found->second.on_chosen) return false;
  MenuItemChosen listener = found->second.on_chosen;
  listener(id);
  return true;
}

// Sets the focus directly and sends no events; nullopt means no window is focused.
void HeadlessPlatform::focus(std::optional<std::string> label) { focused_ = std::move(label); }

// An unknown label is ignored.
void HeadlessPlatform::navigate(const std::string& label, const std::string& url) {
  if (HeadlessWindow* window = find(label)) window->url = url;
}

}  // namespace lomis::platform

namespace lomis::platform {

std::optional<SchemeResponse> HeadlessSchemeCall::response() const {
  std::lock_guard lock(mutex_);
  return response_;
}

// Through wait_until, the loop is pumped when this runs on the loop thread; the result is whatever
// answer has arrived by the time the wait ends.
std::optional<SchemeResponse> HeadlessSchemeCall::wait(std::chrono::milliseconds timeout) {
  platform_.wait_until([this] { return response().has_value(); }, timeout);
  return response();
}

// The mutex orders this write against a concurrent response() read on another thread.
void HeadlessSchemeCall::answer(SchemeResponse response) {
  std::lock_guard lock(mutex_);
  response_ = std::move(response);
}

// Registering a scheme a second time replaces its handler.
void HeadlessPlatform::register_uri_scheme(const std::string& scheme, SchemeHandler handler) {
  std::lock_guard lock(handlers_mutex_);
  scheme_handlers_[scheme] = std::move(handler);
}

std::vector<std::string> HeadlessPlatform::registered_schemes() const {
  std::lock_guard lock(handlers_mutex_);
  std::vector<std::string> schemes;
  for (const auto& [scheme, handler] : scheme_handlers_) schemes.push_back(scheme);
  return schemes;
}

void HeadlessPlatform::set_script_message_handler(ScriptMessageHandler handler) {
  script_message_handler_ = std::move(handler);
}

// The script is recorded only by the task, so a window closed before the loop reaches that task
// records nothing.
void HeadlessPlatform::evaluate_script(const std::string& label, std::string script) {
  // As in a real web view, the script runs later on the loop, if the window is still there.
  post_to_main([this, label, script = std::move(script)]() mutable {
    if (!windows_.contains(label)) return;
    std::lock_guard lock(scripts_mutex_);
    evaluated_scripts_[label].push_back(std::move(script));
  });
}

std::vector<std::string> HeadlessPlatform::evaluated_scripts(const std::string& label) const {
  std::lock_guard lock(scripts_mutex_);
  auto it = evaluated_scripts_.find(label);
  return it == evaluated_scripts_.end() ? std::vector<std::string>{} : it->second;
}

// Hands out one script per call in evaluation order, with scripts_taken_ counting how many each
// label has already taken. For example, after two scripts have run and one has been taken, the
// next call returns the second one at once.
std::optional<std::string> HeadlessPlatform::next_evaluated_script(const std::string& label,
                                                                   std::chrono::milliseconds timeout) {
  auto available = [&] {
    std::lock_guard lock(scripts_mutex_);
    auto it = evaluated_scripts_.find(label);
    return it != evaluated_scripts_.end() && scripts_taken_[label] < it->second.size();
  };
  if (!wait_until(available, timeout)) return std::nullopt;
  std::lock_guard lock(scripts_mutex_);
  return evaluated_scripts_[label][scripts_taken_[label]++];
}

// The scheme is everything before the first colon; a URL with no colon uses the whole string. The
// handler is copied out under handlers_mutex_ and called without it held, so the handler can
// register schemes itself. It runs inline on the loop thread and is queued from any other thread,
// and the returned call gets its answer only through the loop.
Result<std::shared_ptr<HeadlessSchemeCall>> HeadlessPlatform::send_scheme_request(SchemeRequest request) {
  std::string scheme = request.url.substr(0, request.url.find(':'));
  SchemeHandler handler;
  {
    std::lock_guard lock(handlers_mutex_);
    auto it = scheme_handlers_.find(scheme);
    if (it == scheme_handlers_.end() || !it->second) return fail("no handler is registered for scheme `" + scheme + "`");
    handler = it->second;
  }
  std::shared_ptr<HeadlessSchemeCall> call(new HeadlessSchemeCall(*this));
  std::string label = request.webview_label;
  // The responder can be copied and called more than once, but the shared atomic flag lets only
  // the first call through, from whatever thread it comes. For example, respond(a) followed by
  // respond(b) delivers only a.
  SchemeResponder respond = [this, call, label, used = std::make_shared<std::atomic<bool>>(false)](
                                SchemeResponse response) {
    if (used->exchange(true)) return;
    // The answer is handed over on the loop. A request with an empty webview label belongs to no
    // window, so its answer is always delivered.
    post_to_main([this, call, label, response = std::move(response)]() mutable {
      // The page that asked has gone: nobody receives the answer.
      if (!label.empty() && !windows_.contains(label)) return;
      call->answer(std::move(response));
    });
  };
  run_on_loop([handler = std::move(handler), request = std::move(request), respond = std::move(respond)]() mutable {
    handler(std::move(request), std::move(respond));
  });
  return call;
}

// Runs inline on the loop thread and is queued from any other; the handler is looked up when the
// task runs, not when it is posted.
void HeadlessPlatform::post_script_message(const std::string& label, const std::string& frame_url,
                                           const std::string& text) {
  run_on_loop([this, message = ScriptMessage{label, frame_url, text}] {
    if (!script_message_handler_) return;
    // Copied: the handler may replace itself.
    ScriptMessageHandler handler = script_message_handler_;
    handler(message);
  });
}

}  // namespace lomis::platform

namespace lomis::platform {

// The handler may hold the application, whose teardown can still reach this platform:
// it goes while everything else is intact.
HeadlessPlatform::~HeadlessPlatform() {
  window_event_handler_ = nullptr;
  // Unanswered dialogs' callbacks may hold the application, like the handler above.
  message_box_answers_.clear();
  file_panel_answers_.clear();
}

std::optional<WindowGeometry> HeadlessPlatform::window_geometry(const std::string& label) const {
  const HeadlessWindow* w = window(label);
  if (!w) return std::nullopt;
  return w->geometry;
}

std::optional<WindowStates> HeadlessPlatform::window_states(const std::string& label) const {
  const HeadlessWindow* w = window(label);
  if (!w) return std::nullopt;
  // The stored states are overlaid with the maximized flag and the focus, which are kept
  // elsewhere, so these two always reflect the current values.
  WindowStates states = w->states;
  states.maximized = w->maximized;
  states.focused = focused_ == label;
  return states;
}

std::optional<std::pair<Position, Size>> HeadlessPlatform::webview_bounds(const std::string& label) const {
  const HeadlessWindow* w = window(label);
  if (!w) return std::nullopt;
  // The size comes from geometry.inner_size, not from the creation options that inner_size()
  // reports.
  return std::pair(w->webview_position, w->geometry.inner_size);
}

std::optional<Monitor> HeadlessPlatform::primary_monitor() const {
  // An unset or out-of-range index means there is no primary monitor, rather than an error.
  if (!primary_monitor_index || *primary_monitor_index >= monitor_list.size()) return std::nullopt;
  return monitor_list[*primary_monitor_index];
}

// The window must be open, must have a monitor assigned, and that monitor's index must be in
// range.
std::optional<Monitor> HeadlessPlatform::current_monitor(const std::string& label) const {
  auto it = monitor_of_window.find(label);
  if (!windows_.contains(label) || it == monitor_of_window.end() || it->second >= monitor_list.size()) {
    return std::nullopt;
  }
  return monitor_list[it->second];
}

bool HeadlessPlatform::set_fullscreen(const std::string& label, bool fullscreen) {
  HeadlessWindow* w = find(label);
  if (!w) return false;
  // Only the state and the log change; no window event is sent.
  w->states.fullscreen = fullscreen;
  log_.push_back(std::string(fullscreen ? "enter_fullscreen " : "leave_fullscreen ") + label);
  return true;
}

bool HeadlessPlatform::toggle_maximize(const std::string& label) {
  HeadlessWindow* w = find(label);
  if (!w) return false;
  w->maximized = !w->maximized;
  log_.push_back(std::string(w->maximized ? "maximize " : "unmaximize ") + label);
  return true;
}

void HeadlessPlatform::set_window_event_handler(WindowEventHandler handler) {
  window_event_handler_ = std::move(handler);
}

// With no handler set, closing is allowed.
CloseDecision HeadlessPlatform::send_window_event(const WindowEvent& event) {
  if (!window_event_handler_) return CloseDecision::allow;
  // Copied: the handler may replace itself.
  WindowEventHandler handler = window_event_handler_;
  return handler(event);
}

void HeadlessPlatform::play_window_event(const WindowEvent& event) { send_window_event(event); }

// Returns true whenever the window exists, whether or not the handler allowed the close. An
// allowed close goes through close_window, which ends the run when this was the last window.
bool HeadlessPlatform::request_close(const std::string& label) {
  if (!windows_.contains(label)) return false;
  log_.push_back("close_requested " + label);
  WindowEvent event{.kind = WindowEventKind::close_requested, .label = label};
  if (send_window_event(event) == CloseDecision::allow) close_window(label);
  return true;
}

}  // namespace lomis::platform

namespace lomis::platform {

// A dialog stays pending until a test answers it by index; each request and its callback sit at
// the same index in two parallel vectors.
void HeadlessPlatform::show_message_box(MessageBoxRequest request, MessageBoxAnswer on_answer) {
  std::lock_guard lock(dialogs_mutex_);
  message_boxes_.push_back({std::move(request), false});
  message_box_answers_.push_back(std::move(on_answer));
}

void HeadlessPlatform::show_file_panel(FilePanelRequest request, FilePanelAnswer on_answer) {
  std::lock_guard lock(dialogs_mutex_);
  file_panels_.push_back({std::move(request), false});
  file_panel_answers_.push_back(std::move(on_answer));
}

std::vector<HeadlessMessageBox> HeadlessPlatform::message_boxes() const {
  std::lock_guard lock(dialogs_mutex_);
  return message_boxes_;
}

std::vector<HeadlessFilePanel> HeadlessPlatform::file_panels() const {
  std::lock_guard lock(dialogs_mutex_);
  return file_panels_;
}

// Refuses an index out of range, a dialog already answered, or a pressed button beyond the
// request's buttons; nullopt means the box was dismissed without a button. The callback is moved
// out under the lock and run through the loop, so it can show another dialog without deadlocking.
bool HeadlessPlatform::answer_message_box(size_t index, std::optional<size_t> pressed) {
  MessageBoxAnswer on_answer;
  {
    std::lock_guard lock(dialogs_mutex_);
    if (index >= message_boxes_.size() || message_boxes_[index].answered) return false;
    if (pressed && *pressed >= message_boxes_[index].request.buttons.size()) return false;
    message_boxes_[index].answered = true;
    on_answer = std::move(message_box_answers_[index]);
  }
  run_on_loop([on_answer = std::move(on_answer), pressed] {
    if (on_answer) on_answer(pressed);
  });
  return true;
}

// Same rules as answer_message_box, with no button check; nullopt paths mean the panel was
// cancelled.
bool HeadlessPlatform::answer_file_panel(size_t index, std::optional<std::vector<std::string>> paths) {
  FilePanelAnswer on_answer;
  {
    std::lock_guard lock(dialogs_mutex_);
    if (index >= file_panels_.size() || file_panels_[index].answered) return false;
    file_panels_[index].answered = true;
    on_answer = std::move(file_panel_answers_[index]);
  }
  run_on_loop([on_answer = std::move(on_answer), paths = std::move(paths)] {
    if (on_answer) on_answer(paths);
  });
  return true;
}

// The launch is recorded even when launch_error makes it fail, so tests also see failed attempts.
Status HeadlessPlatform::record_launch(HeadlessLaunch launch) {
  std::lock_guard lock(launches_mutex_);
  launches_.push_back(std::move(launch));
  if (launch_error) return fail(*launch_error);
  return {};
}

Status HeadlessPlatform::open_with_default_handler(const std::string& target) {
  return record_launch(HeadlessLaunch{.kind = HeadlessLaunch::Kind::default_handler, .target = target});
}

// done always receives the outcome, inline on the loop thread or queued from any other thread.
void HeadlessPlatform::open_with_application(const std::string& target, const std::string& application,
                                             std::function<void(Status)> done) {
  Status outcome = record_launch(
      HeadlessLaunch{.kind = HeadlessLaunch::Kind::application, .target = target, .application = application});
  run_on_loop([done = std::move(done), outcome] { done(outcome); });
}

void HeadlessPlatform::reveal_items(const std::vector<std::string>& paths, std::function<void(Status)> done) {
  Status outcome = record_launch(HeadlessLaunch{.kind = HeadlessLaunch::Kind::reveal, .paths = paths});
  run_on_loop([done = std::move(done), outcome] { done(outcome); });
}

std::vector<HeadlessLaunch> HeadlessPlatform::launches() const {
  std::lock_guard lock(launches_mutex_);
  return launches_;
}

void HeadlessPlatform::set_link_handlers(LinkHandlers handlers) { link_handlers_ = std::move(handlers); }

// With no handler set, the URLs are dropped.
void HeadlessPlatform::open_urls(const std::vector<std::string>& urls) {
  if (link_handlers_.opened_urls) link_handlers_.opened_urls(urls);
}

// False when no handler is set; otherwise the handler's own answer.
bool HeadlessPlatform::continue_activity(const ContinuedActivity& activity) {
  return link_handlers_.continued_activity && link_handlers_.continued_activity(activity);
}

}  // namespace lomis::platform
