/*
 * Lets several logical windows, each a TabMember that the group does not own, share one GTK
 * toplevel, and switches the toplevel's child between a lone web view and a notebook of pages. A
 * group starts with one member whose view is the toplevel's direct child. use_notebook moves that
 * view into a notebook when another member is adopted, and detach_web_view takes a view out of
 * whichever container holds it. Pages are matched to members by web view, so members_ is the only
 * record of who belongs. destroy_toplevel disconnects the handlers before destroying the window,
 * so no callback runs; a destroy from outside runs each member's on_toplevel_destroyed.
 */
#include "platform/gtk/gtk_tabs.h"

#include <algorithm>

namespace lomis::platform::gtk {

std::shared_ptr<TabGroup> TabGroup::create(GtkWindow* toplevel, TabMember* first) {
  std::shared_ptr<TabGroup> group(new TabGroup(toplevel));
  group->members_.push_back(first);
  // The handler gets a raw pointer. The destructor and destroy_toplevel both disconnect by this
  // pointer before the group lets go of the window.
  g_signal_connect(toplevel, "destroy", G_CALLBACK(on_toplevel_destroyed), group.get());
  return group;
}

TabGroup::~TabGroup() {
  if (toplevel_ != nullptr) {
    g_signal_handlers_disconnect_by_data(toplevel_, this);
    if (notebook_ != nullptr) g_signal_handlers_disconnect_by_data(notebook_, this);
    // The handlers were disconnected just above, so this destroy runs no member callback.
    gtk_window_destroy(toplevel_);
  }
}

bool TabGroup::contains(const TabMember* member) const {
  return std::find(members_.begin(), members_.end(), member) != members_.end();
}

TabMember* TabGroup::member_of_page(GtkWidget* page) const {
  for (TabMember* member : members_) {
    // Matches on web view identity. A page that belongs to no member gives nullptr.
    if (GTK_WIDGET(member->web_view) == page) return member;
  }
  return nullptr;
}

TabMember* TabGroup::selected() const {
  if (members_.empty()) return nullptr;
  // Before use_notebook runs, the group holds only its first member, shown directly.
  if (notebook_ == nullptr) return members_.front();
  int current = gtk_notebook_get_current_page(notebook_);
  // -1 means the notebook has no pages.
  if (current < 0) return nullptr;
  return member_of_page(gtk_notebook_get_nth_page(notebook_, current));
}

GtkWidget* TabGroup::new_tab_label(TabMember* member) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  GtkWidget* label = gtk_label_new(member->title.c_str());
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_label_set_width_chars(GTK_LABEL(label), 12);
  gtk_widget_set_hexpand(label, TRUE);
  GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic");
  gtk_button_set_has_frame(GTK_BUTTON(close), FALSE);
  gtk_widget_set_tooltip_text(close, "Close Tab");
  // The web view identifies the tab: the member may be gone by the time the button is pressed.
  g_object_set_data(G_OBJECT(close), "lomis-tab-page", member->web_view);
  // Each click looks the member up again through the page stored on the button, so a tab whose
  // member has left the group does nothing.
  g_signal_connect(close, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer self) {
                     auto* group = static_cast<TabGroup*>(self);
                     auto* page = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), "lomis-tab-page"));
                     if (TabMember* member = group->member_of_page(page); member != nullptr && member->close) {
                       // Copied: closing deletes the member.
                       auto close_window = member->close;
                       close_window();
                     }
                   }),
                   this);
  gtk_box_append(GTK_BOX(box), label);
  gtk_box_append(GTK_BOX(box), close);
  return box;
}

void TabGroup::use_notebook() {
  if (notebook_ != nullptr) return;
  TabMember* only = members_.front();
  // Keeps the view alive between unparenting it from the toplevel and appending it to the
  // notebook, because the window's reference goes away with gtk_window_set_child(nullptr).
  g_object_ref(only->web_view);
  gtk_window_set_child(toplevel_, nullptr);
  notebook_ = GTK_NOTEBOOK(gtk_notebook_new());
  gtk_notebook_set_scrollable(notebook_, TRUE);
  gtk_notebook_set_show_border(notebook_, FALSE);
  gtk_notebook_append_page(notebook_, GTK_WIDGET(only->web_view), new_tab_label(only));
  gtk_notebook_set_tab_reorderable(notebook_, GTK_WIDGET(only->web_view), TRUE);
  g_object_unref(only->web_view);
  // switch-page keeps the toplevel's title and widget name in step with the current tab.
  g_signal_connect(notebook_, "switch-page", G_CALLBACK(on_switch_page), this);
  gtk_window_set_child(toplevel_, GTK_WIDGET(notebook_));
}

WebKitWebView* TabGroup::detach_web_view(TabMember* member) {
  WebKitWebView* view = member->web_view;
  // This reference outlasts removal from the container. The caller owns it and must unref it, as
  // adopt and remove do.
  g_object_ref(view);
  if (notebook_ == nullptr) {
    gtk_window_set_child(toplevel_, nullptr);
  } else {
    int page = gtk_notebook_page_num(notebook_, GTK_WIDGET(view));
    // A view that is not a page (-1) is left where it is, but the member is still dropped from the
    // list.
    if (page >= 0) gtk_notebook_remove_page(notebook_, page);
  }
  std::erase(members_, member);
  return view;
}

void TabGroup::adopt(TabMember* member, TabGroup& from) {
  // Keeps `from` alive until the move is over, whoever else lets go of it.
  std::shared_ptr<TabGroup> keep_from = from.shared_from_this();
  // Needs a non-empty group, since use_notebook reads members_.front(). On a group that already
  // has tabs this does nothing.
  use_notebook();
  WebKitWebView* view = from.detach_web_view(member);
  // An emptied source group destroys its window without callbacks, so the moved member is not told
  // its old toplevel went away.
  if (from.members_.empty()) from.destroy_toplevel();
  members_.push_back(member);
  int page = gtk_notebook_append_page(notebook_, GTK_WIDGET(view), new_tab_label(member));
  gtk_notebook_set_tab_reorderable(notebook_, GTK_WIDGET(view), TRUE);
  // The notebook now holds the view, so detach_web_view's reference is released.
  g_object_unref(view);
  gtk_notebook_set_current_page(notebook_, page);
  // Applied directly, so the title and name follow the new tab whether or not switch-page fired.
  show_selected(member);
  gtk_window_present(toplevel_);
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

void TabGroup::remove(TabMember* member) {
  // A member not in the group is ignored, so a repeated remove does nothing.
  if (!contains(member)) return;
  WebKitWebView* view = detach_web_view(member);
  g_object_unref(view);
  if (members_.empty()) {
    destroy_toplevel();
    return;
  }
  // The notebook has chosen the next current page; its title and name go to the toplevel.
  if (TabMember* now = selected()) show_selected(now);
}

void TabGroup::destroy_toplevel() {
  if (toplevel_ == nullptr) return;
  GtkWindow* toplevel = toplevel_;
  g_signal_handlers_disconnect_by_data(toplevel, this);
  if (notebook_ != nullptr) g_signal_handlers_disconnect_by_data(notebook_, this);
  // Clearing both fields keeps the destructor from destroying the window a second time.
  toplevel_ = nullptr;
  notebook_ = nullptr;
  gtk_window_destroy(toplevel);
}

void TabGroup::title_changed(TabMember* member) {
  if (notebook_ != nullptr) {
    GtkWidget* tab = gtk_notebook_get_tab_label(notebook_, GTK_WIDGET(member->web_view));
    // The first child of new_tab_label's box is the text label.
    if (tab != nullptr) gtk_label_set_text(GTK_LABEL(gtk_widget_get_first_child(tab)), member->title.c_str());
  }
  if (selected() == member) gtk_window_set_title(toplevel_, member->title.c_str());
}

void TabGroup::show_selected(TabMember* member) {
  if (toplevel_ == nullptr) return;
  gtk_window_set_title(toplevel_, member->title.c_str());
  // Renaming the toplevel changes which #name CSS rules match, so the title-bar look follows the
  // selected tab.
  gtk_widget_set_name(GTK_WIDGET(toplevel_), member->css_name.c_str());
}

void TabGroup::on_switch_page(GtkNotebook*, GtkWidget* page, guint, gpointer self) {
  auto* group = static_cast<TabGroup*>(self);
  if (TabMember* member = group->member_of_page(page)) group->show_selected(member);
}

void TabGroup::on_toplevel_destroyed(GtkWidget*, gpointer self) {
  auto* group = static_cast<TabGroup*>(self);
  // Holds the group alive while the callbacks below may drop the last other references to it.
  std::shared_ptr<TabGroup> keep = group->shared_from_this();
  // The window is already being destroyed. Clearing the pointers keeps the destructor and
  // destroy_toplevel from destroying it again.
  group->toplevel_ = nullptr;
  group->notebook_ = nullptr;
  // Each callback may delete its member, and with it a reference to this group.
  std::vector<TabMember*> members = std::move(group->members_);
  // Cleared explicitly because a moved-from vector is valid but not guaranteed empty.
  group->members_.clear();
  for (TabMember* member : members) {
    auto callback = member->on_toplevel_destroyed;
    if (callback) callback();
  }
}

}  // namespace lomis::platform::gtk
