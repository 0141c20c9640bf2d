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
      .url = options.url,
  };
  creation_order_.push_back(options.label);
  group_of_[options.label] = options.label;
  // A new window is shown and focused, as on a desktop.
  focused_ = options.label;
  log_.push_back("create_window " + options.label);
  return {};
}

bool HeadlessPlatform::close_window(const std::string& label) {
  if (!windows_.erase(label)) return false;
  std::erase(creation_order_, label);
  if (focused_ == label) focused_.reset();
  if (auto it = group_of_.find(label); it != group_of_.end()) {
    std::string leader = it->second;
    group_of_.erase(it);
    // The group keeps its name while any window of it is open.
    std::optional<std::string> successor;
    for (auto& [member, group] : group_of_) {
      if (group != leader) continue;
      if (!successor) successor = member;
      group = *successor;
    }
  }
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
  if (!w || current_url_fails.contains(label)) return std::nullopt;
  return w->url;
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

std::optional<bool> HeadlessPlatform::is_focused(const std::string& label) const {
  if (!windows_.contains(label) || focus_query_fails.contains(label)) return std::nullopt;
  return focused_ == label;
}

bool HeadlessPlatform::add_to_tab_group(const std::string& target, const std::string& label) {
  if (target == label || !has_native_window(target) || !has_native_window(label)) return false;
  const std::string leader = group_of_.at(target);
  group_of_[label] = leader;
  focused_ = label;
  log_.push_back("add_to_tab_group " + target + " " + label);
  return true;
}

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

bool HeadlessPlatform::choose_menu_item(const std::string& id) {
  const MenuEntry* item = find_menu_item(id);
  if (!item || !item->enabled || !on_menu_item_chosen_) return false;
  // Copied: the listener may install another menu.
  MenuItemChosen listener = on_menu_item_chosen_;
  listener(id);
  return true;
}

void HeadlessPlatform::focus(std::optional<std::string> label) { focused_ = std::move(label); }

void HeadlessPlatform::navigate(const std::string& label, const std::string& url) {
  if (HeadlessWindow* window = find(label)) window->url = url;
}

}  // namespace lomis::platform
