#include "fake_settings_portal.h"

#include <glib/gstdio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace lomis::testing {
namespace {

constexpr const char* kPortalInterface = R"(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
  </interface>
</node>)";

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
  char* directory = g_dir_make_tmp("lomis-e2e-bus-XXXXXX", nullptr);
  if (directory == nullptr) return;
  directory_ = directory;
  g_free(directory);
  std::string config = directory_ + "/bus.conf";
  std::string text = "<busconfig><type>session</type><listen>unix:dir=" + directory_ +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>\n";
  if (!g_file_set_contents(config.c_str(), text.c_str(), -1, nullptr)) return;

  std::string config_flag = "--config-file=" + config;
  const char* argv[] = {"dbus-daemon", config_flag.c_str(), "--print-address=1", "--nofork", nullptr};
  int out = -1;
  // The daemon's complaints (it cannot raise its file limit in a container) are not the test's.
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                         G_SPAWN_STDERR_TO_DEV_NULL),
                                nullptr, nullptr, &daemon_, nullptr, &out, nullptr, nullptr)) {
    daemon_ = 0;
    return;
  }
  std::string line;
  char c = 0;
  while (read(out, &c, 1) == 1 && c != '\n') line += c;
  close(out);
  address_ = line;
}

PrivateSessionBus::~PrivateSessionBus() {
  if (daemon_ != 0) {
    kill(daemon_, SIGTERM);
    waitpid(daemon_, nullptr, 0);
    g_spawn_close_pid(daemon_);
  }
  if (!directory_.empty()) {
    g_remove((directory_ + "/bus.conf").c_str());
    // The daemon's socket lives here too.
    if (GDir* dir = g_dir_open(directory_.c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(dir)) g_remove((directory_ + "/" + name).c_str());
      g_dir_close(dir);
    }
    g_rmdir(directory_.c_str());
  }
}

FakeSettingsPortal::FakeSettingsPortal(const std::string& bus_address, std::optional<uint32_t> color_scheme)
    : color_scheme_(color_scheme) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this, bus_address] { serve(bus_address); });
  std::unique_lock lock(mutex_);
  started_.wait(lock, [&] { return finished_starting_; });
}

FakeSettingsPortal::~FakeSettingsPortal() {
  g_main_context_invoke(
      context_, [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void FakeSettingsPortal::on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto* portal = static_cast<FakeSettingsPortal*>(self);
  const char* name_space = nullptr;
  const char* key = nullptr;
  g_variant_get(parameters, "(&s&s)", &name_space, &key);
  if (std::string(method) != "Read" || std::string(name_space) != "org.freedesktop.appearance" ||
      std::string(key) != "color-scheme") {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  if (!portal->color_scheme_) {
    portal->unanswered_.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
    return;
  }
  // Older portals wrap the value twice; the reader must accept that form.
  GVariant* value = g_variant_new_variant(g_variant_new_uint32(*portal->color_scheme_));
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

void FakeSettingsPortal::serve(const std::string& bus_address) {
  g_main_context_push_thread_default(context_);
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  bool owned = false;
  if (connection != nullptr) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kPortalInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply != nullptr) {
      guint32 answer = 0;
      g_variant_get(reply, "(u)", &answer);
      owned = answer == 1;  // primary owner
      g_variant_unref(reply);
    }
  }
  {
    std::lock_guard lock(mutex_);
    ready_ = owned;
    finished_starting_ = true;
  }
  started_.notify_all();
  if (owned) g_main_loop_run(loop_);
  for (GDBusMethodInvocation* invocation : unanswered_) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NoReply", "shutting down");
    g_object_unref(invocation);
  }
  if (connection != nullptr) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  g_main_context_pop_thread_default(context_);
}

}  // namespace lomis::testing
