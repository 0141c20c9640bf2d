#pragma once
// Menus a page puts on screen: a context menu over a window's web view, and a window's own
// menu bar in its header bar in place of the application's.

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/gtk/gtk_menu.h"
#include "platform/platform.h"

namespace lomis::platform::gtk {

class PageMenus {
 public:
  // Standard items (copy, paste, ...) act through this, as those of the application menu.
  explicit PageMenus(std::function<void(StandardMenuAction)> standard_item_chosen)
      : standard_item_chosen_(std::move(standard_item_chosen)) {}
  ~PageMenus();
  PageMenus(const PageMenus&) = delete;
  PageMenus& operator=(const PageMenus&) = delete;

  // Shows `entries` over `anchor` with its corner at `at` (anchor coordinates) or at the
  // pointer. A context menu still open closes first.
  Status popup(GtkWidget* anchor, const std::vector<MenuEntry>& entries, std::optional<Position> at,
               MenuItemChosen on_chosen);
  // The window `label` (shown in `toplevel`) gets `menu_bar`, or the application's menu bar
  // back when it is empty.
  Status set_window_menu(const std::string& label, GtkWindow* toplevel, const std::vector<MenuEntry>& menu_bar,
                         MenuItemChosen on_chosen);
  // The window has gone with its widgets.
  void forget(const std::string& label) { window_menus_.erase(label); }

  // What tests look at: the open context menu's popover and a window's own menu bar widget.
  GtkWidget* open_popover() const { return popup_ ? popup_->popover : nullptr; }
  GtkWidget* window_menu_bar(const std::string& label) const;

 private:
  struct ShownMenu {
    std::unique_ptr<AppMenu> menu;
    GtkWidget* popover = nullptr;  // referenced
    ~ShownMenu();
  };
  struct WindowMenuBar {
    std::unique_ptr<AppMenu> menu;
    GtkWidget* bar = nullptr;  // referenced
    GtkWindow* toplevel = nullptr;
    WindowMenuBar() = default;
    WindowMenuBar(WindowMenuBar&&) noexcept;
    WindowMenuBar& operator=(WindowMenuBar&&) noexcept;
    ~WindowMenuBar();
  };

  AppMenu::Handlers handlers(MenuItemChosen on_chosen) const;
  void close_popup();

  std::function<void(StandardMenuAction)> standard_item_chosen_;
  std::unique_ptr<ShownMenu> popup_;
  std::map<std::string, WindowMenuBar> window_menus_;
};

}  // namespace lomis::platform::gtk
