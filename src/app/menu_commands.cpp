/*
 * Carries out the custom menu items: New Window and New Tab both run open_new_tab, and the two
 * update items start a manual check or restart the app. open_new_tab takes a fresh label from
 * WINDOW_COUNTER, reads which window is focused, builds a window showing that window's page, then
 * asks the platform to add it to a tab group. handle_menu_event finds the command by exact id in a
 * fixed table.
 */
#include "app/menu_commands.h"

#include <string_view>

#include "app/menu.h"
#include "config/process_control.h"
#include "update/update_flow.h"

namespace lomis {

// Starts at 1, so the first window opened from the menu is "window-1"; setup_hook labels the first
// window "main", so the two never clash.
std::atomic<uint32_t> WINDOW_COUNTER{1};

std::string window_label(uint32_t number) { return "window-" + std::to_string(number); }

std::optional<std::string> find_focused_window(const platform::Platform& platform) {
  for (const std::string& label : platform.window_labels()) {
    if (platform.is_focused(label) == true) return label;
  }
  return std::nullopt;
}

PageAddress new_tab_address(const platform::Platform& platform, const std::optional<std::string>& focused) {
  if (!focused) return PageAddress::default_address();
  std::optional<std::string> current = platform.current_url(*focused);
  // A page that has not committed a URL yet (or one that cannot be read) opens the start page.
  if (!current || current->empty()) return PageAddress::default_address();
  auto url = Url::parse(*current);
  if (!url) return PageAddress::default_address();
  return PageAddress::explicit_url(std::move(*url));
}

std::optional<std::string> choose_tab_target(const platform::Platform& platform,
                                             const std::optional<std::string>& focused,
                                             const std::string& new_label) {
  if (focused) return focused;
  for (const std::string& label : platform.window_labels()) {
    if (label != new_label) return label;
  }
  return std::nullopt;
}

void open_new_tab(const AppHandle& app) {
  platform::Platform& platform = app.platform();
  // Relaxed ordering is enough: the counter only has to hand out distinct numbers, not order other
  // memory.
  const std::string label = window_label(WINDOW_COUNTER.fetch_add(1, std::memory_order_relaxed));
  // Looked up before build_window, so the window being opened cannot count as the focused one.
  const std::optional<std::string> focused = find_focused_window(platform);
  auto window = build_window(app, label, new_tab_address(platform, focused), /*maximized=*/false);
  if (!window) return;

  // The new window is now among window_labels, which is why choose_tab_target is given its label
  // to skip.
  std::optional<std::string> target = choose_tab_target(platform, focused, label);
  if (!target || !platform.has_native_window(label) || !platform.has_native_window(*target)) return;
  // Cosmetic: a window that cannot join stays a window of its own.
  platform.add_to_tab_group(*target, label);
}

namespace {

void start_manual_update_check(const AppHandle& app) { start_update_check(app, /*manual=*/true); }
// The item is enabled only once an update is installed; the restart starts the new version.
void restart_to_install_update(const AppHandle& app) { restart_app(app); }

struct MenuCommand {
  std::string_view id;
  void (*action)(const AppHandle& app);
};

constexpr MenuCommand kMenuCommands[] = {
    {kNewWindowId, open_new_tab},
    {kNewTabId, open_new_tab},
    {kCheckUpdateId, start_manual_update_check},
    {kRestartUpdateId, restart_to_install_update},
};

}  // namespace

void handle_menu_event(const AppHandle& app, const MenuEvent& event) {
  for (const MenuCommand& command : kMenuCommands) {
    if (command.id == event.id) {
      command.action(app);
      return;
    }
  }
}

}  // namespace lomis
