/*
 * Pins the exact tables composed from the built-in permissions. It checks which commands are
 * granted, grouped by the name they are called under, and that each grant is one local entry
 * covering every window. It also checks that nothing is denied and that the only global scope is
 * opener's URL list. granted_rows folds the granted table into one text row per group, so a
 * mismatch shows the group it is in. A last test checks that AppSettings carries the same granted
 * table and global scopes.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bridge/permission_set.h"
#include "config/settings.h"

namespace lomis {
namespace {

// What the hosted application may call: group as called after "plugin:", then its commands.
const std::vector<std::pair<std::string, std::string>> kExpectedGranted = {
    {"app", "bundle_type, identifier, name, register_listener, remove_listener, shell_version, supports_multiple_windows, version"},
    {"deep-link", "get_current"},
    {"event", "emit, emit_to, listen, unlisten"},
    {"image", "from_bytes, from_path, new, rgba, size"},
    {"menu", "append, create_default, get, insert, is_checked, is_enabled, items, new, popup, prepend, remove, remove_at, set_accelerator, set_as_app_menu, set_as_help_menu_for_nsapp, set_as_window_menu, set_as_windows_menu_for_nsapp, set_checked, set_enabled, set_icon, set_text, text"},
    {"opener", "open_url, reveal_item_in_dir"},
    {"path", "basename, dirname, extname, is_absolute, join, normalize, resolve, resolve_directory"},
    {"process", "exit, restart"},
    {"resources", "close"},
    {"tray", "get_by_id, new, remove_by_id, set_icon, set_icon_as_template, set_icon_with_as_template, set_menu, set_show_menu_on_left_click, set_temp_dir_path, set_title, set_tooltip, set_visible"},
    {"updater", "check, download, download_and_install, install"},
    {"webview", "get_all_webviews, internal_toggle_devtools, webview_position, webview_size"},
    {"window", "activity_name, available_monitors, current_monitor, cursor_position, get_all_windows, inner_position, inner_size, internal_toggle_maximize, is_always_on_top, is_closable, is_decorated, is_enabled, is_focused, is_fullscreen, is_maximizable, is_maximized, is_minimizable, is_minimized, is_resizable, is_visible, monitor_from_point, outer_position, outer_size, primary_monitor, scale_factor, scene_identifier, set_fullscreen, theme, title"},
};

// The granted table folded back into rows of the form above, groups and commands in
// name order, so that a difference shows as the row it is in.
std::vector<std::pair<std::string, std::string>> granted_rows(const GrantTable& granted) {
  std::map<std::string, std::vector<std::string>> by_group;
  for (const auto& [name, entries] : granted) {
    EXPECT_TRUE(name.starts_with("plugin:")) << name;
    const size_t bar = name.find('|');
    EXPECT_NE(bar, std::string::npos) << name;
    // The 7 skips "plugin:": "plugin:window|title" files "title" under "window". std::map orders
    // the groups by name.
    by_group[name.substr(7, bar - 7)].push_back(name.substr(bar + 1));
  }
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& [group, commands] : by_group) {
    std::string joined;
    // Joins with ", " only between commands, never before the first.
    for (const std::string& command : commands) joined += (joined.empty() ? "" : ", ") + command;
    rows.emplace_back(group, joined);
  }
  return rows;
}

class BuiltInPermissions : public ::testing::Test {
 protected:
  // ASSERT ends the test when composition fails, before set_ is ever used.
  void SetUp() override {
    auto composed = PermissionSet::built_in();
    ASSERT_TRUE(composed.has_value()) << composed.error().message;
    set_ = std::move(*composed);
  }
  PermissionSet set_;
};

TEST_F(BuiltInPermissions, GrantedTableIsExactlyTheHostedApplicationsCommands) {
  const auto rows = granted_rows(set_.granted());
  ASSERT_EQ(rows.size(), kExpectedGranted.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], kExpectedGranted[i]);
  // The row lengths sum to this: 8 + 1 + 4 + 5 + 22 + 2 + 8 + 2 + 1 + 12 + 4 + 4 + 29 = 102.
  EXPECT_EQ(set_.granted().size(), 102u);
}

TEST_F(BuiltInPermissions, EveryGrantIsOneLocalEntryForEveryWindow) {
  // The local default context, the window pattern "*", no web view patterns and an empty last
  // field.
  const GrantEntry expected{GrantContext{}, {"*"}, {}, std::nullopt};
  for (const auto& [name, entries] : set_.granted()) {
    ASSERT_EQ(entries.size(), 1u) << name;
    EXPECT_EQ(entries[0], expected) << name;
  }
}

TEST_F(BuiltInPermissions, NothingDeniedNoCommandScopesAndOnlyTheOpenerGlobalScope) {
  EXPECT_TRUE(set_.denied().empty());
  EXPECT_TRUE(set_.command_scopes().empty());
  ASSERT_EQ(set_.global_scopes().size(), 1u);
  const ScopeLists opener = set_.global_scope("opener");
  EXPECT_EQ(opener.allow, (std::vector<Json>{Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}},
                                             Json{{"url", "http://*"}}, Json{{"url", "https://*"}}}));
  EXPECT_TRUE(opener.deny.empty());
  // A group with no global scope gives empty lists, not an error.
  EXPECT_EQ(set_.global_scope("dialog"), ScopeLists{});
  EXPECT_FALSE(set_.own_commands_have_permission_list());
}

TEST(AppSettingsPermissions, SettingsCarryTheBuiltInPermissionSet) {
  AppSettings settings;
  auto built_in = PermissionSet::built_in();
  ASSERT_TRUE(built_in.has_value());
  // Only the granted table and the global scopes are compared.
  EXPECT_EQ(settings.permissions().granted(), built_in->granted());
  EXPECT_EQ(settings.permissions().global_scopes(), built_in->global_scopes());
}

}  // namespace
}  // namespace lomis
