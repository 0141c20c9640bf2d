/*
 * Describes the menu bar as a tree of platform-neutral MenuEntry values and hands it to the
 * platform together with the about details and one listener. Custom items carry the ids from
 * menu.h, and the listener turns the id of a chosen item into a MenuEvent for the application;
 * standard items carry a platform action instead of an id. The restart item's state object is
 * stored before installation, so it already exists once the menu does.
 */
#include "app/menu.h"

namespace lomis {
namespace {

using platform::MenuEntry;
using platform::MenuEntryKind;
using platform::StandardMenuAction;

// Only custom items carry an id, and that id is what the listener later reports when the item is
// chosen.
MenuEntry custom(const char* id, const char* text, bool enabled, const char* accelerator) {
  return MenuEntry{
      .kind = MenuEntryKind::custom_item, .id = id, .text = text, .enabled = enabled, .accelerator = accelerator};
}

MenuEntry standard(StandardMenuAction action, const char* text) {
  return MenuEntry{.kind = MenuEntryKind::standard_item, .text = text, .action = action};
}

MenuEntry separator() { return MenuEntry{.kind = MenuEntryKind::separator}; }

MenuEntry submenu(const char* title, std::vector<MenuEntry> children) {
  return MenuEntry{.kind = MenuEntryKind::submenu, .text = title, .enabled = true, .children = std::move(children)};
}

}  // namespace

std::vector<MenuEntry> application_menu() {
  using enum StandardMenuAction;
  return {
      submenu("LOMIS",
              {
                  standard(about, "About LOMIS"),
                  separator(),
                  custom(kCheckUpdateId, "Check for Updates\u2026", true, ""),
                  // Enabled by the update flow once an update has been installed.
                  custom(kRestartUpdateId, "Restart to Install Update", false, ""),
                  separator(),
                  standard(services, "Services"),
                  separator(),
                  standard(hide, "Hide LOMIS"),
                  standard(hide_others, "Hide Others"),
                  standard(show_all, "Show All"),
                  separator(),
                  standard(quit, "Quit LOMIS"),
              }),
      submenu("File",
              {
                  custom(kNewTabId, "New Tab", true, "CmdOrCtrl+T"),
                  custom(kNewWindowId, "New Window", true, "CmdOrCtrl+N"),
                  separator(),
                  standard(close_window, "Close Window"),
              }),
      submenu("Edit",
              {
                  standard(undo, "Undo"),
                  standard(redo, "Redo"),
                  separator(),
                  standard(cut, "Cut"),
                  standard(copy, "Copy"),
                  standard(paste, "Paste"),
                  standard(select_all, "Select All"),
              }),
      submenu("Window",
              {
                  standard(minimize, "Minimize"),
                  standard(zoom, "Zoom"),
                  separator(),
                  standard(toggle_full_screen, "Toggle Full Screen"),
              }),
  };
}

Status install_application_menu(const AppHandle& app) {
  std::vector<MenuEntry> menu_bar = application_menu();
  // Stored before the menu is installed, with the platform and kRestartUpdateId, the same id the
  // LOMIS submenu gives its initially disabled restart item; a failed install still leaves it
  // stored.
  app.state().manage(UpdateRestartItem(app.platform(), kRestartUpdateId));

  // A missing product name falls back to "LOMIS" and a missing version to an empty string.
  platform::AboutDetails about{
      .name = app.settings().product_name().value_or("LOMIS"),
      .version = app.settings().version().value_or(""),
  };
  // The platform keeps the listener for the life of the menu; the handle keeps the
  // application alive as long as the menu can still send it events.
  return app.platform().install_app_menu(menu_bar, about, [app](const std::string& id) {
    // A chosen custom item arrives here only as its id; handle_menu_event, registered as the menu
    // listener, matches that id against its own table.
    app.emit_menu_event(MenuEvent{id});
  });
}

}  // namespace lomis
