/*
 * Checks the application menu: its full tree, flattened to one indented line per entry and
 * compared with a table; its installation by the setup hook after the first window; delivery of
 * custom item ids to the app's menu listener; the restart-update item's runtime text and enabled
 * state; and the headless platform's refusal of menus with repeated or missing ids.
 */
#include "app/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/setup_hook.h"
#include "shell/task_runtime.h"
#include "test_app.h"

namespace lomis {
namespace {

using platform::HeadlessPlatform;
using platform::MenuEntry;
using platform::MenuEntryKind;
using platform::StandardMenuAction;

// Names each standard action for the outline; "?" covers a value outside the listed cases.
const char* action_name(StandardMenuAction action) {
  switch (action) {
    case StandardMenuAction::about: return "about";
    case StandardMenuAction::services: return "services";
    case StandardMenuAction::hide: return "hide";
    case StandardMenuAction::hide_others: return "hide_others";
    case StandardMenuAction::show_all: return "show_all";
    case StandardMenuAction::quit: return "quit";
    case StandardMenuAction::close_window: return "close_window";
    case StandardMenuAction::undo: return "undo";
    case StandardMenuAction::redo: return "redo";
    case StandardMenuAction::cut: return "cut";
    case StandardMenuAction::copy: return "copy";
    case StandardMenuAction::paste: return "paste";
    case StandardMenuAction::select_all: return "select_all";
    case StandardMenuAction::minimize: return "minimize";
    case StandardMenuAction::zoom: return "zoom";
    case StandardMenuAction::toggle_full_screen: return "toggle_full_screen";
    case StandardMenuAction::bring_all_to_front: return "bring_all_to_front";
  }
  return "?";
}

// One line per entry, indented by depth, so the whole tree reads as one table.
void outline(const std::vector<MenuEntry>& entries, const std::string& indent, std::vector<std::string>& lines) {
  for (const MenuEntry& entry : entries) {
    // Submenus recurse with two more spaces of indent; " disabled" appears only for disabled
    // submenus and custom items, and an accelerator only when it is non-empty.
    switch (entry.kind) {
      case MenuEntryKind::submenu:
        lines.push_back(indent + "submenu \"" + entry.text + "\"" + (entry.enabled ? "" : " disabled"));
        outline(entry.children, indent + "  ", lines);
        break;
      case MenuEntryKind::custom_item:
        lines.push_back(indent + "item " + entry.id + " \"" + entry.text + "\"" + (entry.enabled ? "" : " disabled") +
                        (entry.accelerator.empty() ? "" : " " + entry.accelerator));
        break;
      case MenuEntryKind::standard_item:
        lines.push_back(indent + "standard " + action_name(entry.action) + " \"" + entry.text + "\"");
        break;
      case MenuEntryKind::separator:
        lines.push_back(indent + "---");
        break;
    }
  }
}

// Standard items print only their action and text, so only custom items and submenus can show
// "disabled"; restart_update is the one disabled entry at start.
const std::vector<std::string> kExpectedOutline = {
    "submenu \"LOMIS\"",
    "  standard about \"About LOMIS\"",
    "  ---",
    "  item check_update \"Check for Updates\u2026\"",
    "  item restart_update \"Restart to Install Update\" disabled",
    "  ---",
    "  standard services \"Services\"",
    "  ---",
    "  standard hide \"Hide LOMIS\"",
    "  standard hide_others \"Hide Others\"",
    "  standard show_all \"Show All\"",
    "  ---",
    "  standard quit \"Quit LOMIS\"",
    "submenu \"File\"",
    "  item new_tab \"New Tab\" CmdOrCtrl+T",
    "  item new_window \"New Window\" CmdOrCtrl+N",
    "  ---",
    "  standard close_window \"Close Window\"",
    "submenu \"Edit\"",
    "  standard undo \"Undo\"",
    "  standard redo \"Redo\"",
    "  ---",
    "  standard cut \"Cut\"",
    "  standard copy \"Copy\"",
    "  standard paste \"Paste\"",
    "  standard select_all \"Select All\"",
    "submenu \"Window\"",
    "  standard minimize \"Minimize\"",
    "  standard zoom \"Zoom\"",
    "  ---",
    "  standard toggle_full_screen \"Toggle Full Screen\"",
};

TEST(ApplicationMenu, IsTheCompleteTreeInOrder) {
  std::vector<std::string> lines;
  outline(application_menu(), "", lines);
  EXPECT_EQ(lines, kExpectedOutline);
}

TEST(ApplicationMenu, CheckForUpdatesEndsInOneEllipsisCharacter) {
  const std::vector<MenuEntry> menu = application_menu();
  // Index 2 of the first submenu comes after about and a separator; the text must end in the
  // single ellipsis character, three bytes in UTF-8, not three dots.
  const MenuEntry& check = menu.at(0).children.at(2);
  ASSERT_EQ(check.id, "check_update");
  EXPECT_EQ(check.text, "Check for Updates\xE2\x80\xA6");
  EXPECT_EQ(check.text.find("..."), std::string::npos);
}

struct RecordingApp {
  HeadlessPlatform platform;
  std::vector<std::string> events;
  AppHandle app;

  // The listener captures this, so the fixture must stay at its address once it is built.
  RecordingApp()
      : app(testing::build_test_app(platform, std::move(AppBuilder::with_shell_defaults().on_menu_event(
                                                  [this](const AppHandle&, const MenuEvent& event) {
                                                    events.push_back(event.id);
                                                  })))) {}
};

TEST(ApplicationMenu, SetupHookInstallsItAfterTheFirstWindow) {
  RecordingApp fixture;
  ASSERT_TRUE(setup_hook(fixture.app));

  ASSERT_TRUE(fixture.platform.installed_menu());
  EXPECT_EQ(*fixture.platform.installed_menu(), application_menu());
  const auto& log = fixture.platform.log();
  auto window = std::find(log.begin(), log.end(), "create_window main");
  auto menu = std::find(log.begin(), log.end(), "install_app_menu");
  // Position in the log orders the two effects: main's window must be created before the menu is
  // installed.
  EXPECT_LT(window, menu);
  EXPECT_EQ(fixture.platform.about_details().name, "LOMIS");
  // With no version in the settings, the about details carry an empty version.
  EXPECT_EQ(fixture.platform.about_details().version, fixture.app.settings().version().value_or(""));
}

TEST(ApplicationMenu, CustomItemsReachTheMenuListenersWithTheirIds) {
  RecordingApp fixture;
  ASSERT_TRUE(install_application_menu(fixture.app));

  for (const char* id : {"new_tab", "new_window", "check_update"}) EXPECT_TRUE(fixture.platform.choose_menu_item(id));
  // Greyed out at start: it cannot be chosen.
  EXPECT_FALSE(fixture.platform.choose_menu_item("restart_update"));
  EXPECT_EQ(fixture.events, (std::vector<std::string>{"new_tab", "new_window", "check_update"}));
}

TEST(ApplicationMenu, UpdateRestartItemChangesTheInstalledItem) {
  RecordingApp fixture;
  ASSERT_TRUE(install_application_menu(fixture.app));
  // Installing the menu puts an UpdateRestartItem into the app state; get returns null when there
  // is none.
  const UpdateRestartItem* item = fixture.app.state().get<UpdateRestartItem>();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->state(), (platform::MenuItemState{"Restart to Install Update", false}));

  // Changes made through the item reach the platform's installed item, which can be chosen once it
  // is enabled.
  EXPECT_TRUE(item->set_enabled(true));
  EXPECT_TRUE(item->set_text("Restart to Install Update 2.0.0"));

  EXPECT_EQ(fixture.platform.menu_item("restart_update"),
            (platform::MenuItemState{"Restart to Install Update 2.0.0", true}));
  EXPECT_TRUE(fixture.platform.choose_menu_item("restart_update"));
  EXPECT_EQ(fixture.events, std::vector<std::string>{"restart_update"});
  // The hook's update check ends before the platform it may post to.
  end_tasks();
}

TEST(ApplicationMenu, AnInstallFailureFailsTheSetupHook) {
  RecordingApp fixture;
  fixture.platform.install_menu_error = "the menu bar is not available";
  // The install error fails the hook with its message unchanged.
  auto status = setup_hook(fixture.app);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "the menu bar is not available");
}

TEST(ApplicationMenu, ThePlatformRefusesAMenuWithARepeatedOrMissingId) {
  struct Case {
    const char* name;
    std::vector<MenuEntry> menu_bar;
    const char* error;
  };
  // One item is used in two submenus, so ids must be unique across the whole tree, not just within
  // a submenu.
  MenuEntry item{.kind = MenuEntryKind::custom_item, .id = "new_tab", .text = "New Tab"};
  MenuEntry unnamed{.kind = MenuEntryKind::custom_item, .text = "Nameless"};
  const Case cases[] = {
      {"same id in two submenus",
       {MenuEntry{.kind = MenuEntryKind::submenu, .text = "A", .children = {item}},
        MenuEntry{.kind = MenuEntryKind::submenu, .text = "B", .children = {item}}},
       "menu item id `new_tab` is used twice"},
      {"no id", {MenuEntry{.kind = MenuEntryKind::submenu, .text = "A", .children = {unnamed}}},
       "menu item \"Nameless\" has no id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessPlatform platform;
    // Installs directly on the platform with a listener that ignores ids; a refusal must leave no
    // menu installed.
    auto status = platform.install_app_menu(c.menu_bar, {}, [](const std::string&) {});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, c.error);
    EXPECT_FALSE(platform.installed_menu());
  }
}

}  // namespace
}  // namespace lomis
