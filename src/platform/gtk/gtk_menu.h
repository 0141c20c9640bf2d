#pragma once
// The application menu as a GtkApplication menu bar: a GMenu model whose items are
// actions of the application, with their accelerators.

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
  // Removes the menu bar and every action it added.
  ~AppMenu();
  AppMenu(const AppMenu&) = delete;
  AppMenu& operator=(const AppMenu&) = delete;

  bool set_text(const std::string& id, const std::string& text);
  bool set_enabled(const std::string& id, bool enabled);
  std::optional<MenuItemState> item(const std::string& id) const;

  // The menu bar model, for tests that look at what is shown.
  GMenuModel* model() const { return G_MENU_MODEL(bar_); }

 private:
  struct Binding;
  struct CustomItem;

  explicit AppMenu(GtkApplication* app, Handlers handlers);
  Status add_entries(GMenu* submenu, const std::vector<MenuEntry>& entries);
  Status add_custom(GMenu* section, const MenuEntry& entry);
  void add_standard(GMenu* section, const MenuEntry& entry);
  GSimpleAction* add_action(const std::string& name, Binding binding);
  CustomItem* find(const std::string& id);
  const CustomItem* find(const std::string& id) const;
  static GMenuItem* new_item(const std::string& text, const std::string& action_name, const std::string& accel);

  GtkApplication* app_;
  Handlers handlers_;
  GMenu* bar_;
  std::vector<std::unique_ptr<CustomItem>> custom_items_;
  std::vector<std::unique_ptr<Binding>> bindings_;
  std::vector<std::string> action_names_;
};

}  // namespace lomis::platform::gtk
