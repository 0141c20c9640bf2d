// The program as the update tests install it: the real program on the GTK backend whose
// version is read from the file "version" beside the executable, so that a release archive
// can carry a newer version of this very binary. Its web application and release store are
// the test's server. It writes what the user would see to a report file, one line each:
//   version=<its version>                       at start
//   restart_item=<text>|<enabled 0 or 1>        once the automatic check has had its time
//   dialogs=<message boxes shown until then>
//   dialog=<title>|<message>                    a box a manual check showed
// Environment: LOMIS_E2E_STORE (server address, ends with "/"), LOMIS_E2E_PUBKEY,
// LOMIS_E2E_REPORT, LOMIS_E2E_SCRIPT ("watch", or "manual" to choose Check for Updates
// and press the box's first button), LOMIS_E2E_FINAL_VERSION (a process of this version
// only reports its version and ends).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/run.h"
#include "config/settings.h"
#include "gtk_test_support.h"
#include "platform/gtk/gtk_platform.h"

namespace {

using namespace lomis;
using namespace lomis::testing;
using namespace std::chrono_literals;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void report(const std::string& line) {
  std::ofstream(environment("LOMIS_E2E_REPORT"), std::ios::app) << line << "\n";
}

std::string read_version(const char* program) {
  std::string path = program;
  std::ifstream file(path.substr(0, path.rfind('/')) + "/version");
  std::string version;
  std::getline(file, version);
  return version;
}

// The action of the application menu item labelled `label`, e.g. "app.lomis-item-0".
std::string action_of(GMenuModel* model, const std::string& label) {
  for (int i = 0; model != nullptr && i < g_menu_model_get_n_items(model); ++i) {
    gchar* text = nullptr;
    gchar* action = nullptr;
    g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &text);
    g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
    bool match = text != nullptr && action != nullptr && label == text;
    std::string found = match ? action : "";
    g_free(text);
    g_free(action);
    if (match) return found;
    for (const char* link : {G_MENU_LINK_SUBMENU, G_MENU_LINK_SECTION}) {
      GMenuModel* child = g_menu_model_get_item_link(model, i, link);
      if (child == nullptr) continue;
      found = action_of(child, label);
      g_object_unref(child);
      if (!found.empty()) return found;
    }
  }
  return "";
}

std::string string_property(GObject* object, const char* name) {
  gchar* value = nullptr;
  g_object_get(object, name, &value, nullptr);
  std::string text = value != nullptr ? value : "";
  g_free(value);
  return text;
}

struct Run {
  platform::Platform* platform;
  std::string version;
};

void close_every_window() {
  GListModel* toplevels = gtk_window_get_toplevels();
  while (g_list_model_get_n_items(toplevels) > 0) {
    auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, 0));
    gtk_window_destroy(window);
    g_object_unref(window);
  }
}

gboolean play(gpointer data) {
  auto& run = *static_cast<Run*>(data);
  report("version=" + run.version);
  if (run.version == environment("LOMIS_E2E_FINAL_VERSION")) {
    close_every_window();
    return G_SOURCE_REMOVE;
  }
  if (environment("LOMIS_E2E_SCRIPT") == "manual") {
    std::string action = action_of(gtk_application_get_menubar(GTK_APPLICATION(g_application_get_default())),
                                   "Check for Updates\u2026");
    if (action.starts_with("app.")) g_action_group_activate_action(G_ACTION_GROUP(g_application_get_default()), action.c_str() + 4, nullptr);
    GtkWindow* box = nullptr;
    wait_until([&] { return (box = find_toplevel_of_type(GTK_TYPE_MESSAGE_DIALOG)) != nullptr; }, 30s);
    if (box == nullptr) {
      report("dialog=none");
    } else {
      wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(box)); }, 5s);
      report("dialog=" + string_property(G_OBJECT(box), "text") + "|" + string_property(G_OBJECT(box), "secondary-text"));
      // The first button: "Restart Now" in the box that offers the restart, "OK" otherwise.
      gtk_dialog_response(GTK_DIALOG(box), 0);
    }
    spin_for(500ms);
    close_every_window();
    return G_SOURCE_REMOVE;
  }
  // The automatic check at start: it lights the restart item, or nothing happens.
  wait_until([&] { return run.platform->menu_item("restart_update").value_or(platform::MenuItemState{}).enabled; }, 8s);
  auto item = run.platform->menu_item("restart_update").value_or(platform::MenuItemState{});
  report("restart_item=" + item.text + "|" + (item.enabled ? "1" : "0"));
  report("dialogs=" + std::to_string(find_toplevel_of_type(GTK_TYPE_MESSAGE_DIALOG) != nullptr ? 1 : 0));
  close_every_window();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int, char** argv) {
  auto platform = platform::make_gtk_platform();
  Run run{platform.get(), read_version(argv[0])};
  g_idle_add(play, &run);
  return run_app(*platform, [&] {
    DeploymentValues deployment = DeploymentValues::built_in();
    deployment.web_app_url = environment("LOMIS_E2E_STORE");
    deployment.updater_endpoint = environment("LOMIS_E2E_STORE") + "latest.json";
    deployment.updater_insecure_transport = true;
    deployment.updater_pubkey = environment("LOMIS_E2E_PUBKEY");
    deployment.version = run.version;
    return AppSettings(deployment);
  });
}
