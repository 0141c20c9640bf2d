#pragma once
// What the custom menu items do: open a window as a tab of the focused window's group,
// and the two update commands.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "app/window_factory.h"
#include "shell/app.h"

namespace lomis {

// The number of the next window; taken by every New Window and New Tab, even one whose
// window then fails, so a label is never used twice in a process.
extern std::atomic<uint32_t> WINDOW_COUNTER;

// "window-" and the number, in decimal.
std::string window_label(uint32_t number);

// The first window that says it is focused; a window whose answer cannot be had counts
// as not focused.
std::optional<std::string> find_focused_window(const platform::Platform& platform);

// The page the focused window shows now, else the web application's address.
PageAddress new_tab_address(const platform::Platform& platform, const std::optional<std::string>& focused);

// The window whose tab group the new window joins: the focused one, else the first other
// open window, else none.
std::optional<std::string> choose_tab_target(const platform::Platform& platform,
                                             const std::optional<std::string>& focused,
                                             const std::string& new_label);

// Opens the page of the focused window in a new window joined to its tab group. Every
// failure is silent and leaves the open windows as they were.
void open_new_tab(const AppHandle& app);

// The application's menu listener. Unknown ids change nothing.
void handle_menu_event(const AppHandle& app, const MenuEvent& event);

}  // namespace lomis
