#pragma once
// A platform-neutral menu as a GMenu model whose items are actions: the application's
// menu bar (actions of the application, with their accelerators), or a window's menu bar
// or a context menu (actions of a group of their own, which the showing widget carries).

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/platform.h"

namespace lomis::platform::gtk {

class AppMenu {
 public:
  struct Handlers {
    std::function<void(const std::string& id)> custom_item_chosen;
    std::function<void(StandardMenuAction action)> standard_item_chosen;
  };

  // Builds the model and its actions and makes it the application's menu bar. Standard
  // items this desktop has no counterpart for are left out.
  static Result<std::unique_ptr<AppMenu>> install(GtkApplication* app, const std::vector<MenuEntry>& menu_bar,
                                                  Handlers handlers);
  // A menu bar (a list of submenus) or a context menu (any entries) whose actions live in
  // action_group() under the prefix kOwnActionPrefix; nothing is installed anywhere.
  static Result<std::unique_ptr<AppMenu>> build_menu_bar(const std::vector<MenuEntry>& menu_bar, Handlers handlers);
  static Result<std::unique_ptr<AppMenu>> build_context_menu(const std::vector<MenuEntry>& entries,
                                                             Handlers handlers);
  static constexpr const char* kOwnActionPrefix = "lomis-menu";
  // Removes the menu bar and every action it added.
  ~AppMenu();
  AppMenu(const AppMenu&) = delete;
  AppMenu& operator=(const AppMenu&) = delete;

  bool set_text(const std::string& id, const std::string& text);
  bool set_enabled(const std::string& id, bool enabled);
  std::optional<MenuItemState> item(const std::string& id) const;

  // The menu bar model (also what tests look at).
  GMenuModel* model() const { return G_MENU_MODEL(bar_); }
  // The group holding the actions of a built menu; null for the installed application menu.
  GActionGroup* action_group() const { return own_actions_ ? G_ACTION_GROUP(own_actions_) : nullptr; }

 private:
  struct Binding;
  struct CustomItem;

  // `app` is null for a built menu, which keeps its actions in a group of its own.
  AppMenu(GtkApplication* app, Handlers handlers);
  Status add_bar(const std::vector<MenuEntry>& menu_bar);
  Status add_entries(GMenu* submenu, const std::vector<MenuEntry>& entries);
  GActionMap* action_map() const;
  std::string detailed_name(const std::string& action_name) const;
  Status add_custom(GMenu* section, const MenuEntry& entry);
  void add_standard(GMenu* section, const MenuEntry& entry);
  GSimpleAction* add_action(const std::string& name, Binding binding, std::optional<bool> check_state);
  CustomItem* find(const std::string& id);
  const CustomItem* find(const std::string& id) const;
  static GMenuItem* new_item(const std::string& text, const std::string& action_name, const std::string& accel);

  GtkApplication* app_;
  GSimpleActionGroup* own_actions_ = nullptr;
  Handlers handlers_;
  GMenu* bar_;
  std::vector<std::unique_ptr<CustomItem>> custom_items_;
  std::vector<std::unique_ptr<Binding>> bindings_;
  std::vector<std::string> action_names_;
};

}  // namespace lomis::platform::gtk
