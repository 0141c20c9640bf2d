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
};

enum class MenuEntryKind { custom_item, standard_item, separator, submenu };

// One entry of a platform-neutral menu. Which fields count depends on the kind:
// custom items use id, text, enabled and accelerator ("CmdOrCtrl+N" style, empty for none);
// standard items use action and text; submenus use text, enabled and children.
struct MenuEntry {
  MenuEntryKind kind = MenuEntryKind::separator;
  std::string id;
  std::string text;
  bool enabled = true;
  std::string accelerator;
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

  // --- System -------------------------------------------------------------------
  // Whether the desktop asks for a dark interface, read at the moment of the call.
  virtual bool interface_style_is_dark() const = 0;
  // The icon every window shows unless it sets one of its own.
  virtual void set_default_window_icon(ImageView icon) = 0;
};

}  // namespace lomis::platform
