#pragma once
// An in-process platform for tests: it keeps windows as plain records, logs every
// native effect it is asked for, and runs its loop on the calling thread.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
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
};

class HeadlessPlatform : public Platform {
 public:
  // Knobs a test turns before it runs the program.
  bool dark = false;
  bool native_windows = true;
  std::optional<std::string> create_window_error;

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

  bool interface_style_is_dark() const override { return dark; }
  void set_default_window_icon(ImageView icon) override;

  // What a test inspects afterwards.
  const HeadlessWindow* window(const std::string& label) const;
  // Every native effect in the order it was asked for, e.g. "create_window main".
  const std::vector<std::string>& log() const { return log_; }
  const std::optional<ImageView>& default_window_icon() const { return default_window_icon_; }

 private:
  HeadlessWindow* find(const std::string& label);

  std::map<std::string, HeadlessWindow> windows_;
  std::vector<std::string> creation_order_;
  std::vector<std::string> log_;
  std::optional<ImageView> default_window_icon_;

  std::mutex queue_mutex_;
  std::condition_variable queue_ready_;
  std::deque<std::function<void()>> queue_;
  std::optional<int> exit_code_;
};

}  // namespace lomis::platform
