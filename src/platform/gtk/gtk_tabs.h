#pragma once
// A tab group: one toplevel that shows one or more logical windows. A window alone shows
// its web view as the toplevel's only child; once another window joins, the web views
// become the pages of a notebook, each tab titled with its window's title.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lomis::platform::gtk {

class NativeWindow;

// What the group needs from each of its windows.
struct TabMember {
  NativeWindow* owner = nullptr;
  WebKitWebView* web_view = nullptr;
  std::string title;
  // The toplevel's widget name while this tab is selected: its title-bar look is keyed to it.
  std::string css_name;
  // Closes this window alone, as Ctrl+W would.
  std::function<void()> close;
  // Called once when the toplevel is destroyed with this window still in it.
  std::function<void()> on_toplevel_destroyed;
};

class TabGroup : public std::enable_shared_from_this<TabGroup> {
 public:
  // Takes `toplevel` with its only child `first->web_view`.
  static std::shared_ptr<TabGroup> create(GtkWindow* toplevel, TabMember* first);
  ~TabGroup();

  GtkWindow* toplevel() const { return toplevel_; }
  const std::vector<TabMember*>& members() const { return members_; }
  TabMember* selected() const;
  bool contains(const TabMember* member) const;

  // Moves `member` out of `from` into this group as the selected tab. `from` destroys its
  // toplevel when it is left empty.
  void adopt(TabMember* member, TabGroup& from);
  // Takes `member` out: its web view goes with its page. Destroys the toplevel when the
  // group is left empty; then no member's on_toplevel_destroyed runs.
  void remove(TabMember* member);
  // A member's title changed: its tab, and the toplevel when it is the selected one.
  void title_changed(TabMember* member);

 private:
  explicit TabGroup(GtkWindow* toplevel) : toplevel_(toplevel) {}
  void use_notebook();
  // Takes the member's web view out of this group's widgets, keeping it alive for the caller.
  WebKitWebView* detach_web_view(TabMember* member);
  void show_selected(TabMember* member);
  TabMember* member_of_page(GtkWidget* page) const;
  GtkWidget* new_tab_label(TabMember* member);
  void destroy_toplevel();
  static void on_switch_page(GtkNotebook* notebook, GtkWidget* page, guint number, gpointer self);
  static void on_toplevel_destroyed(GtkWidget* widget, gpointer self);

  GtkWindow* toplevel_;
  GtkNotebook* notebook_ = nullptr;
  std::vector<TabMember*> members_;
};

}  // namespace lomis::platform::gtk
