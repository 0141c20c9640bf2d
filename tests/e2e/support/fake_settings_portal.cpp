/*
 * Runs a dbus-daemon of its own in a fresh temporary directory and serves a fake
 * org.freedesktop.portal.Settings on that bus. PrivateSessionBus writes a session config that
 * listens on a socket inside the directory, starts the daemon and reads the address it prints. On
 * destruction it stops the daemon and empties and removes the directory. FakeSettingsPortal gives
 * a FakeSessionService its interface description and two callbacks: on_call answers Read for the
 * appearance colour scheme, and answer_unanswered releases calls held back when no scheme was
 * given.
 */
#include "fake_settings_portal.h"

#include <glib/gstdio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace lomis::testing {
namespace {

// The description declares only Read, with two string inputs and one variant output; on_call
// relies on that signature when it unpacks the parameters.
constexpr SessionServiceName kSettingsPortal = {"org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", R"(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
  </interface>
</node>)"};

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
  // The XXXXXX suffix is replaced to make a unique directory, so each test process gets a bus of
  // its own.
  char* directory = g_dir_make_tmp("lomis-e2e-bus-XXXXXX", nullptr);
  if (directory == nullptr) return;
  directory_ = directory;
  g_free(directory);
  std::string config = directory_ + "/bus.conf";
  // listen on unix:dir makes the daemon create its socket inside the directory. The policy lets
  // any client own any name and send to any destination, which the fake portal needs in order to
  // claim the portal's well-known name.
  std::string text = "<busconfig><type>session</type><listen>unix:dir=" + directory_ +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>\n";
  if (!g_file_set_contents(config.c_str(), text.c_str(), -1, nullptr)) return;

  std::string config_flag = "--config-file=" + config;
  // --nofork keeps the spawned pid as the daemon itself, so the destructor can signal and reap it.
  // --print-address=1 writes the bus address to standard output, which is the pipe read below.
  const char* argv[] = {"dbus-daemon", config_flag.c_str(), "--print-address=1", "--nofork", nullptr};
  int out = -1;
  // The daemon's complaints (it cannot raise its file limit in a container) are not the test's.
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                         G_SPAWN_STDERR_TO_DEV_NULL),
                                nullptr, nullptr, &daemon_, nullptr, &out, nullptr, nullptr)) {
    // Zeroed so the destructor neither signals nor waits on a process that never started.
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
    // G_SPAWN_DO_NOT_REAP_CHILD leaves reaping to this code, and waiting here makes sure the
    // daemon has ended before its socket file is removed below.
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
    // g_rmdir removes only an empty directory, hence the removals before it.
    g_rmdir(directory_.c_str());
  }
}

FakeSettingsPortal::FakeSettingsPortal(const std::string& bus_address, std::optional<uint32_t> color_scheme)
    : color_scheme_(color_scheme),
      service_(
          bus_address, kSettingsPortal,
          [this](const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
            on_call(method, parameters, invocation);
          },
          [this] { answer_unanswered(); }) {}

void FakeSettingsPortal::on_call(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  const char* name_space = nullptr;
  const char* key = nullptr;
  // The &s format borrows the strings from parameters instead of copying them, so nothing is freed
  // here.
  g_variant_get(parameters, "(&s&s)", &name_space, &key);
  // Any other method, namespace or key gets a NotFound error instead of a value.
  if (std::string(method) != "Read" || std::string(name_space) != "org.freedesktop.appearance" ||
      std::string(key) != "color-scheme") {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  if (!color_scheme_) {
    // The extra reference keeps the invocation alive after this callback returns; the caller gets
    // no reply until answer_unanswered runs.
    unanswered_.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
    return;
  }
  // Older portals wrap the value twice; the reader must accept that form.
  GVariant* value = g_variant_new_variant(g_variant_new_uint32(*color_scheme_));
  // Example: color_scheme_ 1 gives the reply (v) holding a variant that holds uint32 1.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

void FakeSettingsPortal::answer_unanswered() {
  // Each held call is ended with a NoReply error, so a caller waiting on it returns instead of
  // waiting for its own timeout, and the reference taken in on_call is dropped.
  for (GDBusMethodInvocation* invocation : unanswered_) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NoReply", "shutting down");
    g_object_unref(invocation);
  }
  // Cleared so that a second call replies to nothing twice.
  unanswered_.clear();
}

}  // namespace lomis::testing
