#pragma once
// An in-process platform for tests: it keeps windows as plain records, logs every
// native effect it is asked for, and runs its loop on the calling thread.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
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

  bool interface_style_is_dark() const override { return dark; }
  void set_default_window_icon(ImageView icon) override;

  // What a test inspects afterwards.
  const HeadlessWindow* window(const std::string& label) const;
  // Every native effect in the order it was asked for, e.g. "create_window main".
  const std::vector<std::string>& log() const { return log_; }
  const std::optional<ImageView>& default_window_icon() const { return default_window_icon_; }
  const std::optional<std::vector<MenuEntry>>& installed_menu() const { return menu_bar_; }
  const AboutDetails& about_details() const { return about_; }

  // What a user does, played by a test.
  // Chooses a custom item as a click would: false, and nothing sent, when no installed
  // item has that id or the item is disabled.
  bool choose_menu_item(const std::string& id);
  // Gives the keyboard focus to a window, or to none (nullopt).
  void focus(std::optional<std::string> label);
  // The page of a window navigates.
  void navigate(const std::string& label, const std::string& url);

 private:
  HeadlessWindow* find(const std::string& label);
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

  std::mutex queue_mutex_;
  std::condition_variable queue_ready_;
  std::deque<std::function<void()>> queue_;
  std::optional<int> exit_code_;
};

}  // namespace lomis::platform
