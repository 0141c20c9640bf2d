/*
 * Shows AppMenu models as GTK widgets. Context menus appear as a popover parented to an anchor
 * widget, and per-window menu bars are packed into the window's header bar, keyed by label. Each
 * widget gets its menu's action group inserted under kOwnActionPrefix. ShownMenu and WindowMenuBar
 * own both the AppMenu and a sunk widget reference. Only one popup exists at a time: a new popup
 * or close_popup replaces it, and a popover that closes by itself is destroyed from an idle
 * callback.
 */
#include "platform/gtk/gtk_page_menus.h"

#include <algorithm>
#include <utility>

namespace lomis::platform::gtk {
namespace {

// Where the pointer is over `anchor`, held inside the anchor; its middle when the pointer
// cannot be told.
Position pointer_over(GtkWidget* anchor) {
  double width = gtk_widget_get_width(anchor);
  double height = gtk_widget_get_height(anchor);
  Position middle{width / 2, height / 2};
  GtkNative* native = gtk_widget_get_native(anchor);
  GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(anchor));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  double surface_x = 0;
  double surface_y = 0;
  if (surface == nullptr || pointer == nullptr ||
      !gdk_surface_get_device_position(surface, pointer, &surface_x, &surface_y, nullptr)) {
    return middle;
  }
  double frame_x = 0;
  double frame_y = 0;
  // Surface coordinates include the native's frame offset, which is subtracted to get coordinates
  // of the native widget.
  gtk_native_get_surface_transform(native, &frame_x, &frame_y);
  graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(surface_x - frame_x), static_cast<float>(surface_y - frame_y));
  graphene_point_t out;
  if (!gtk_widget_compute_point(GTK_WIDGET(native), anchor, &in, &out)) return middle;
  // The point is held inside the anchor. For example, with a width of 200, x stays within 0..199;
  // a zero width gives 0.
  return Position{std::clamp<double>(out.x, 0, std::max(0.0, width - 1)),
                  std::clamp<double>(out.y, 0, std::max(0.0, height - 1))};
}

}  // namespace

PageMenus::ShownMenu::~ShownMenu() {
  if (popover == nullptr) return;
  // The popover is unparented only if it still has a parent, before the last reference is dropped.
  if (gtk_widget_get_parent(popover) != nullptr) gtk_widget_unparent(popover);
  g_object_unref(popover);
}

PageMenus::WindowMenuBar::WindowMenuBar(WindowMenuBar&& other) noexcept
    : menu(std::move(other.menu)), bar(std::exchange(other.bar, nullptr)), toplevel(other.toplevel) {}

PageMenus::WindowMenuBar& PageMenus::WindowMenuBar::operator=(WindowMenuBar&& other) noexcept {
  // Swapping hands this object's old values to `other`, whose destructor then releases them.
  std::swap(menu, other.menu);
  std::swap(bar, other.bar);
  std::swap(toplevel, other.toplevel);
  return *this;
}

PageMenus::WindowMenuBar::~WindowMenuBar() {
  if (bar == nullptr) return;
  // The bar is taken out of the header bar only if that is still where it sits.
  if (GtkWidget* parent = gtk_widget_get_parent(bar); parent != nullptr && GTK_IS_HEADER_BAR(parent)) {
    gtk_header_bar_remove(GTK_HEADER_BAR(parent), bar);
  }
  g_object_unref(bar);
}

PageMenus::~PageMenus() {
  popup_.reset();
  window_menus_.clear();
}

AppMenu::Handlers PageMenus::handlers(MenuItemChosen on_chosen) const {
  return AppMenu::Handlers{
      .custom_item_chosen = std::move(on_chosen),
      .standard_item_chosen = standard_item_chosen_,
  };
}

void PageMenus::close_popup() {
  if (!popup_) return;
  // popup_ is emptied before popdown, so the "closed" handler finds no current popup and returns.
  // The menu is then destroyed when `closing` leaves scope.
  std::unique_ptr<ShownMenu> closing = std::move(popup_);
  gtk_popover_popdown(GTK_POPOVER(closing->popover));
}

Status PageMenus::popup(GtkWidget* anchor, const std::vector<MenuEntry>& entries, std::optional<Position> at,
                        MenuItemChosen on_chosen) {
  auto menu = AppMenu::build_context_menu(entries, handlers(std::move(on_chosen)));
  // The new menu is built before the old popup closes, so a failing build leaves the current popup
  // open.
  if (!menu) return std::unexpected(menu.error());
  close_popup();

  auto shown = std::make_unique<ShownMenu>();
  shown->popover = gtk_popover_menu_new_from_model((*menu)->model());
  // The sunk reference belongs to ShownMenu and is released in its destructor.
  g_object_ref_sink(shown->popover);
  gtk_widget_insert_action_group(shown->popover, AppMenu::kOwnActionPrefix, (*menu)->action_group());
  shown->menu = std::move(*menu);
  gtk_widget_set_parent(shown->popover, anchor);
  gtk_popover_set_has_arrow(GTK_POPOVER(shown->popover), FALSE);
  gtk_widget_set_halign(shown->popover, GTK_ALIGN_START);
  // The corner is in anchor coordinates; the popover opens below a 1×1 rectangle placed there.
  Position corner = at.value_or(pointer_over(anchor));
  GdkRectangle point{static_cast<int>(corner.x), static_cast<int>(corner.y), 1, 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(shown->popover), &point);
  gtk_popover_set_position(GTK_POPOVER(shown->popover), GTK_POS_BOTTOM);

  // A chosen item's action runs before the popover reports itself closed; the menu goes
  // only after that, once the main loop is idle again.
  g_signal_connect(shown->popover, "closed", G_CALLBACK(+[](GtkPopover* popover, gpointer data) {
                     auto* self = static_cast<PageMenus*>(data);
                     // A "closed" signal from a popover that is no longer current is ignored,
                     // because it was already replaced or closed.
                     if (!self->popup_ || self->popup_->popover != GTK_WIDGET(popover)) return;
                     // Deleting the heap holder in the idle callback drops the last reference,
                     // which destroys the ShownMenu, with its AppMenu and popover, outside this
                     // signal.
                     auto closing = std::make_shared<std::unique_ptr<ShownMenu>>(std::move(self->popup_));
                     g_idle_add_once(
                         +[](gpointer holder) { delete static_cast<std::shared_ptr<std::unique_ptr<ShownMenu>>*>(holder); },
                         new std::shared_ptr<std::unique_ptr<ShownMenu>>(closing));
                   }),
                   this);
  popup_ = std::move(shown);
  gtk_popover_popup(GTK_POPOVER(popup_->popover));
  return {};
}

Status PageMenus::set_window_menu(const std::string& label, GtkWindow* toplevel,
                                  const std::vector<MenuEntry>& menu_bar, MenuItemChosen on_chosen) {
  GtkWidget* header = gtk_window_get_titlebar(toplevel);
  // A window menu bar can only be placed in a header bar titlebar.
  if (header == nullptr || !GTK_IS_HEADER_BAR(header)) return fail("the window has no header bar to hold a menu bar");
  // An empty menu bar removes the window's own bar and shows the application's menu bar again.
  if (menu_bar.empty()) {
    window_menus_.erase(label);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(toplevel), TRUE);
    return {};
  }
  // The menu is built before the old bar is erased, so a failing build keeps the current bar.
  auto menu = AppMenu::build_menu_bar(menu_bar, handlers(std::move(on_chosen)));
  if (!menu) return std::unexpected(menu.error());
  window_menus_.erase(label);

  WindowMenuBar shown;
  shown.bar = gtk_popover_menu_bar_new_from_model((*menu)->model());
  g_object_ref_sink(shown.bar);
  gtk_widget_insert_action_group(shown.bar, AppMenu::kOwnActionPrefix, (*menu)->action_group());
  shown.menu = std::move(*menu);
  shown.toplevel = toplevel;
  gtk_header_bar_pack_start(GTK_HEADER_BAR(header), shown.bar);
  // The application's menu bar is hidden in this window, so only the window's own bar shows.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(toplevel), FALSE);
  window_menus_.emplace(label, std::move(shown));
  return {};
}

GtkWidget* PageMenus::window_menu_bar(const std::string& label) const {
  auto found = window_menus_.find(label);
  // Returns null for a label that has no menu bar.
  return found == window_menus_.end() ? nullptr : found->second.bar;
}

}  // namespace lomis::platform::gtk
