#pragma once
// The platform layer: every native effect the program has goes through this interface.
// The core never sees a toolkit type. Windows are named by their label; each window
// holds exactly one web view, named by the same label.
//
// Threads: every operation runs on the main thread unless its comment says otherwise.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace lomis::platform {

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

// sRGB components, not clamped: values outside 0..1 are passed to the toolkit as they are.
struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  bool operator==(const Color&) const = default;
};

// Raw RGBA pixels, row by row from the top; borrowed, never copied.
struct ImageView {
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> rgba;
};

// Everything a window and its web view are created with, in the order the window
// factory sets them.
struct WindowOptions {
  std::string label;
  std::string url;
  std::string title;
  bool title_hidden = false;
  Size inner_size{800, 600};
  std::optional<Size> min_inner_size;
  // Run in the main frame only, at document start, on every page load, in this order.
  std::vector<std::string> init_scripts;
  std::string user_agent;
  bool maximized = false;
  std::string tabbing_identifier;
  bool operator==(const WindowOptions&) const = default;
};

// --- Web views (types) ------------------------------------------------------------
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request a page made to a registered custom URL scheme.
struct SchemeRequest {
  // The web view that made the request; empty when it cannot be told.
  std::string webview_label;
  std::string method;
  std::string url;
  // As the page sent them, names as sent (compare case-insensitively).
  HeaderList headers;
  std::vector<uint8_t> body;
};

struct SchemeResponse {
  int status = 200;
  // Every header of the answer, Content-Type included.
  HeaderList headers;
  std::vector<uint8_t> body;
};

// Answers one scheme request. Callable once, from any thread; an answer for a web view
// that has gone is dropped.
using SchemeResponder = std::function<void(SchemeResponse response)>;
// Called on the main thread for every request to the scheme.
using SchemeHandler = std::function<void(SchemeRequest request, SchemeResponder respond)>;

// One text a page posted with window.ipc.postMessage.
struct ScriptMessage {
  std::string webview_label;
  // The URL of the page that posted it.
  std::string frame_url;
  std::string text;
};
// Called on the main thread. Only texts arrive; anything else a page posts is ignored.
using ScriptMessageHandler = std::function<void(const ScriptMessage& message)>;

// --- Window geometry, state and events (types) ---------------------------------------
// A point in physical pixels, on the virtual desktop unless said otherwise.
struct Position {
  double x = 0;
  double y = 0;
  bool operator==(const Position&) const = default;
};

struct Monitor {
  // nullopt when the desktop gives the monitor no name.
  std::optional<std::string> name;
  // Physical pixels.
  Position position;
  Size size;
  // The part not taken by panels and docks, physical pixels.
  Position work_area_position;
  Size work_area_size;
  double scale_factor = 1;
  bool operator==(const Monitor&) const = default;
};

// Where a window is, in physical pixels. Inner: the web view area; outer: the whole
// window with its title bar and the frame the window manager draws.
struct WindowGeometry {
  Position inner_position;
  Position outer_position;
  Size inner_size;
  Size outer_size;
  double scale_factor = 1;
  bool operator==(const WindowGeometry&) const = default;
};

struct WindowStates {
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool enabled = true;
  bool always_on_top = false;
  bool operator==(const WindowStates&) const = default;
};

enum class WindowEventKind {
  created,
  resized,
  moved,
  close_requested,
  destroyed,
  focused,
  blurred,
  scale_changed,
  theme_changed,
  file_drag_entered,
  file_drag_over,
  file_dropped,
  file_drag_left,
};

// What happened to one window. The fields beyond kind and label count only for the kinds
// that carry them: size for resized and scale_changed (physical pixels), position for moved
// and the file drags (web view coordinates, physical pixels), scale_factor for
// scale_changed, dark for theme_changed, paths for file_drag_entered and file_dropped.
struct WindowEvent {
  WindowEventKind kind = WindowEventKind::created;
  std::string label;
  Size size;
  Position position;
  double scale_factor = 1;
  bool dark = false;
  std::vector<std::string> paths;
};

// The answer matters only for close_requested: prevent keeps the window open.
enum class CloseDecision { allow, prevent };
// Called on the main thread, never while the platform is being destroyed.
using WindowEventHandler = std::function<CloseDecision(const WindowEvent& event)>;

// --- Menus (types) -------------------------------------------------------------
// What a standard item does; its effect is the desktop's own and it sends no menu event.
enum class StandardMenuAction {
  about,
  services,
  hide,
  hide_others,
  show_all,
  quit,
  close_window,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  minimize,
  zoom,
  toggle_full_screen,
  bring_all_to_front,
};

enum class MenuEntryKind { custom_item, standard_item, separator, submenu };

// One entry of a platform-neutral menu. Which fields count depends on the kind:
// custom items use id, text, enabled, accelerator ("CmdOrCtrl+N" style, empty for none) and,
// when checkable, checked; standard items use action and text; submenus use text, enabled
// and children.
struct MenuEntry {
  MenuEntryKind kind = MenuEntryKind::separator;
  std::string id;
  std::string text;
  bool enabled = true;
  std::string accelerator;
  // A checkable item shows a check mark while checked; choosing it does not flip the mark,
  // the owner of the menu does.
  bool checkable = false;
  bool checked = false;
  StandardMenuAction action = StandardMenuAction::about;
  std::vector<MenuEntry> children;
  bool operator==(const MenuEntry&) const = default;
};

// What the About item shows besides the window icon.
struct AboutDetails {
  std::string name;
  std::string version;
};

// A custom item as the installed menu shows it now.
struct MenuItemState {
  std::string text;
  bool enabled = true;
  bool operator==(const MenuItemState&) const = default;
};

using MenuItemChosen = std::function<void(const std::string& id)>;

// --- Links and process (types) ---------------------------------------------------
// The activity type of a web page the user goes on browsing in this application.
inline constexpr const char* kBrowsingWebActivity = "NSUserActivityTypeBrowsingWeb";

// An activity the desktop asks the application to continue.
struct ContinuedActivity {
  std::string type;
  // The address of the web page, as the desktop gives it; nullopt when it has none.
  std::optional<std::string> web_page_url;
};

// What the desktop hands over: links of the application's schemes (the texts as the
// desktop gives them, in its order), and continued activities, answered with whether the
// application took the activity. Both are called on the main thread.
struct LinkHandlers {
  std::function<void(const std::vector<std::string>& urls)> opened_urls;
  std::function<bool(const ContinuedActivity& activity)> continued_activity;
};

// --- Dialogs (types) -------------------------------------------------------------
enum class MessageKind { info, warning, error };

// A message box. It is attached to the window `parent_label` (modal for that window) while
// that window is open, and application-modal otherwise (an empty label names none).
struct MessageBoxRequest {
  MessageKind kind = MessageKind::info;
  std::string title;
  std::string message;
  // Left to right as shown; at least one.
  std::vector<std::string> buttons;
  // The button that Enter presses.
  size_t default_button = 0;
  std::string parent_label;
  bool operator==(const MessageBoxRequest&) const = default;
};
// Called once, on the main thread, with the index of the pressed button, or nullopt when
// the box was closed without one.
using MessageBoxAnswer = std::function<void(std::optional<size_t> pressed)>;

// Files whose names end in "." and one of the extensions (compared without regard to case).
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
  bool operator==(const FileFilter&) const = default;
};

enum class FilePanelKind { open, save };

// A panel that chooses existing files or folders (open) or names a file to write (save),
// attached like a message box. `directories` and `multiple` count for open panels only.
struct FilePanelRequest {
  FilePanelKind kind = FilePanelKind::open;
  std::string title;
  std::vector<FileFilter> filters;
  bool directories = false;
  bool multiple = false;
  // The folder the panel shows first, and the file name it starts with (selected in an
  // open panel, typed into a save panel's name field).
  std::optional<std::string> folder;
  std::optional<std::string> file_name;
  // nullopt: the desktop's default.
  std::optional<bool> can_create_folders;
  std::string parent_label;
  bool operator==(const FilePanelRequest&) const = default;
};
// Called once, on the main thread, with the chosen local paths, or nullopt when the panel
// was cancelled or nothing local was chosen.
using FilePanelAnswer = std::function<void(std::optional<std::vector<std::string>> paths)>;

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Loop -----------------------------------------------------------------
  // Runs the event loop on the calling (main) thread. `on_ready` is called once, on the
  // main thread, when the loop is ready. Returns the exit code when the loop ends:
  // after request_exit, or with 0 when the last window has been closed.
  virtual int run(std::function<void()> on_ready) = 0;
  // Any thread: queue `task` to run on the main thread.
  virtual void post_to_main(std::function<void()> task) = 0;
  // Ends the loop with `code` once the current event has been handled.
  virtual void request_exit(int code) = 0;

  // --- Windows ----------------------------------------------------------------
  // Creates a window with its web view and starts loading `options.url`.
  // Fails, touching nothing, when the label is already in use.
  virtual Status create_window(const WindowOptions& options) = 0;
  virtual bool close_window(const std::string& label) = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual bool has_window(const std::string& label) const = 0;
  virtual bool set_title(const std::string& label, const std::string& title) = 0;
  virtual std::optional<std::string> title(const std::string& label) const = 0;
  virtual std::optional<std::string> current_url(const std::string& label) const = 0;
  virtual std::optional<bool> is_maximized(const std::string& label) const = 0;
  // Logical size of the web view area, and the smallest size the user can resize it to.
  virtual std::optional<Size> inner_size(const std::string& label) const = 0;
  virtual std::optional<Size> min_inner_size(const std::string& label) const = 0;

  // --- Native window look (best effort: false when it did not take effect) -------
  // Whether the window has a native window that the look operations can reach.
  virtual bool has_native_window(const std::string& label) const = 0;
  virtual bool set_titlebar_transparent(const std::string& label) = 0;
  virtual bool clear_full_size_content(const std::string& label) = 0;
  virtual bool set_background_color(const std::string& label, Color color) = 0;
  virtual bool set_tabbing_mode_preferred(const std::string& label) = 0;

  // --- Focus and tab groups ------------------------------------------------------
  // Whether the window has the keyboard focus; nullopt when that cannot be told.
  virtual std::optional<bool> is_focused(const std::string& label) const = 0;
  // Moves `label` into the tab group of `target`, as its selected tab, and focuses it.
  // Best effort: false when it did not take effect, and then `label` stays a window of
  // its own.
  virtual bool add_to_tab_group(const std::string& target, const std::string& label) = 0;
  // The labels of the windows in the same tab group as `label` (itself included), in tab
  // order; empty for an unknown label.
  virtual std::vector<std::string> tab_group(const std::string& label) const = 0;

  // --- Web views -------------------------------------------------------------------
  // Registers a custom URL scheme ("ipc", "shell") for every web view, as a secure,
  // CORS-enabled scheme that pages of any origin may fetch from. Call before the first
  // window is created; registering a scheme twice replaces its handler.
  virtual void register_uri_scheme(const std::string& scheme, SchemeHandler handler) = 0;
  // Receives what pages post with `window.ipc.postMessage(text)`. Every web view defines a
  // frozen `window.ipc` whose only member is that function, in the main frame, before any
  // other script runs.
  virtual void set_script_message_handler(ScriptMessageHandler handler) = 0;
  // Any thread: evaluates `script` in the main frame of the web view, ignoring its value
  // and errors. Dropped when there is no such web view when it comes to run.
  virtual void evaluate_script(const std::string& label, std::string script) = 0;

  // --- Window geometry, state and events -------------------------------------------
  // nullopt for an unknown window. A position that the desktop does not tell (a Wayland
  // session) is reported as 0, 0.
  virtual std::optional<WindowGeometry> window_geometry(const std::string& label) const = 0;
  virtual std::optional<WindowStates> window_states(const std::string& label) const = 0;
  // Where the web view lies inside its window's inner area, and its size; physical pixels.
  virtual std::optional<std::pair<Position, Size>> webview_bounds(const std::string& label) const = 0;
  // Every monitor, the primary one and the one showing most of the window.
  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  virtual std::optional<Monitor> current_monitor(const std::string& label) const = 0;
  // The pointer on the virtual desktop; nullopt when it cannot be told.
  virtual std::optional<Position> cursor_position() const = 0;
  // False for an unknown window.
  virtual bool set_fullscreen(const std::string& label, bool fullscreen) = 0;
  virtual bool toggle_maximize(const std::string& label) = 0;
  // Receives every window event from now on, replacing an earlier handler. A close the user
  // asks for (close button, window manager, tab close, the Close Window item) asks the
  // handler first; close_window closes without asking.
  virtual void set_window_event_handler(WindowEventHandler handler) = 0;

  // --- Menus ---------------------------------------------------------------------
  // Installs `menu_bar` (a list of submenus) as the application menu, replacing any
  // earlier one. `on_chosen` is called on the main thread with the id of a chosen custom
  // item. Custom item ids must be unique and non-empty.
  virtual Status install_app_menu(const std::vector<MenuEntry>& menu_bar, const AboutDetails& about,
                                  MenuItemChosen on_chosen) = 0;
  // Change a custom item of the installed menu, named by its id; the menu shows it at once.
  // False when no installed item has that id.
  virtual bool set_menu_item_text(const std::string& id, const std::string& text) = 0;
  virtual bool set_menu_item_enabled(const std::string& id, bool enabled) = 0;
  virtual std::optional<MenuItemState> menu_item(const std::string& id) const = 0;
  // Shows `entries` as a context menu over the window's content, with its corner at `at`
  // (logical pixels from the content's top left) or at the pointer. `on_chosen` gets the id
  // of a chosen custom item, on the main thread. Fails for an unknown window.
  virtual Status popup_menu(const std::string& window_label, const std::vector<MenuEntry>& entries,
                          std::optional<Position> at, MenuItemChosen on_chosen) = 0;
  // Gives the window a menu bar of its own (a list of submenus) in place of the
  // application's; an empty list gives it the application's back. Fails for an unknown
  // window and for a bar that is not a list of submenus.
  virtual Status set_window_menu(const std::string& window_label, const std::vector<MenuEntry>& menu_bar,
                                 MenuItemChosen on_chosen) = 0;

  // --- Dialogs ------------------------------------------------------------------
  // Both show the dialog and return at once; the answer comes later through the callback.
  virtual void show_message_box(MessageBoxRequest request, MessageBoxAnswer on_answer) = 0;
  virtual void show_file_panel(FilePanelRequest request, FilePanelAnswer on_answer) = 0;

  // --- System -------------------------------------------------------------------
  // Whether the desktop asks for a dark interface, read at the moment of the call.
  virtual bool interface_style_is_dark() const = 0;
  // The icon every window shows unless it sets one of its own.
  virtual void set_default_window_icon(ImageView icon) = 0;

  // --- External opening -------------------------------------------------------------
  // Hands `target` (a URL) to the desktop's default handler without waiting for it: returns
  // once the handler's launcher has started, in a session of its own. The error is why it
  // could not start.
  virtual Status open_with_default_handler(const std::string& target) = 0;
  // Opens `target` with the application named `application` and waits for the launcher;
  // `done` is called once, on the main thread, with its outcome.
  virtual void open_with_application(const std::string& target, const std::string& application,
                                     std::function<void(Status)> done) = 0;
  // Shows the items (absolute, canonical paths) selected in the file manager; `done` is
  // called once, on the main thread, with the outcome.
  virtual void reveal_items(const std::vector<std::string>& paths, std::function<void(Status)> done) = 0;

  // --- Links and process ---------------------------------------------------------------
  // Receives what the desktop hands over from now on, replacing earlier handlers.
  virtual void set_link_handlers(LinkHandlers handlers) = 0;
  // Any thread: the running executable's path as it was when the process started (an
  // update may replace the file later); nullopt when it could not be found.
  virtual std::optional<std::string> executable_path() const = 0;
  // Any thread: the arguments the process was started with; the first is the program path.
  virtual std::vector<std::string> start_arguments() const = 0;
  // Main thread: gives up this process's place as the running instance, so that a program
  // started from now on becomes the running instance instead of handing its start over to
  // this one. A restart calls it just before it starts the new process.
  virtual void release_running_instance() = 0;
};

}  // namespace lomis::platform
