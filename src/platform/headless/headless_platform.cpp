#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <cstdio>

namespace lomis::platform {

int HeadlessPlatform::run(std::function<void()> on_ready) {
  on_ready();
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(queue_mutex_);
      queue_ready_.wait(lock, [&] { return exit_code_ || !queue_.empty(); });
      if (exit_code_) return *exit_code_;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

void HeadlessPlatform::post_to_main(std::function<void()> task) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(task));
  }
  queue_ready_.notify_one();
}

void HeadlessPlatform::request_exit(int code) {
  {
    std::lock_guard lock(queue_mutex_);
    if (!exit_code_) exit_code_ = code;
  }
  queue_ready_.notify_one();
}

Status HeadlessPlatform::create_window(const WindowOptions& options) {
  if (windows_.contains(options.label)) return fail("a window with label `" + options.label + "` already exists");
  if (create_window_error) return fail(*create_window_error);
  windows_[options.label] = HeadlessWindow{
      .options = options,
      .title = options.title,
      .maximized = options.maximized,
  };
  creation_order_.push_back(options.label);
  log_.push_back("create_window " + options.label);
  return {};
}

bool HeadlessPlatform::close_window(const std::string& label) {
  if (!windows_.erase(label)) return false;
  std::erase(creation_order_, label);
  log_.push_back("close_window " + label);
  // Closing the last window ends the application.
  if (windows_.empty()) request_exit(0);
  return true;
}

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
  return w ? std::optional(w->options.url) : std::nullopt;
}

std::optional<bool> HeadlessPlatform::is_maximized(const std::string& label) const {
  const HeadlessWindow* w = window(label);
  return w ? std::optional(w->maximized) : std::nullopt;
}

std::optional<Size> HeadlessPlatform::inner_size(const std::string& label) const {
  const HeadlessWindow* w = window(label);
  return w ? std::optional(w->options.inner_size) : std::nullopt;
}

std::optional<Size> HeadlessPlatform::min_inner_size(const std::string& label) const {
  const HeadlessWindow* w = window(label);
  return w ? w->options.min_inner_size : std::nullopt;
}

bool HeadlessPlatform::has_native_window(const std::string& label) const {
  return native_windows && windows_.contains(label);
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
