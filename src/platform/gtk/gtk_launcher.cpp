/*
 * Hands files and addresses to desktop tools. The default handler is started detached. A named
 * application is started and waited for on a detached thread, whose result is posted to the main
 * thread. Items are revealed through an asynchronous ShowItems call to the file manager on the
 * session bus.
 */
#include "platform/gtk/gtk_launcher.h"

#include <gio/gio.h>

#include <memory>
#include <thread>

#include "config/opener_launch.h"
#include "platform/gtk/gtk_main_thread.h"

namespace lomis::platform::gtk {

namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
// A file manager that is started for the call may take a while to come up.
constexpr int kRevealTimeoutMs = 25000;

using Done = std::function<void(Status)>;

void answer_reveal(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back ownership of the callback allocated in reveal_items, so it is freed on both the
  // success and the error path.
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return (*done)({});
  }
  // Strips the remote error prefix from the message, leaving only the file manager's own text.
  g_dbus_error_strip_remote_error(error);
  std::string text = std::string("cannot show the items in the file manager: ") + error->message;
  g_error_free(error);
  (*done)(fail(text));
}

}  // namespace

Status open_with_default_handler(const std::string& target) {
  return launch_detached({kDefaultHandlerLauncher, target});
}

void open_with_application(const std::string& target, const std::string& application, Done done) {
  LauncherCommand command{kApplicationLauncher, application, target};
  // The thread owns its own command and callback, so it does not depend on this call's arguments
  // after the call returns.
  std::thread([command = std::move(command), done = std::move(done)]() mutable {
    Status outcome = launch_and_wait(command);
    run_on_main([done = std::move(done), outcome] { done(outcome); });
  }).detach();
}

void reveal_items(const std::vector<std::string>& paths, Done done) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string text = std::string("cannot show the items in the file manager: ") + error->message;
    g_error_free(error);
    return done(fail(text));
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const std::string& path : paths) {
    // File URIs keep every byte of the name, valid UTF-8 or not.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    // A path that cannot become a URI is skipped; the call still goes out, possibly with an empty
    // list.
    if (uri == nullptr) continue;
    g_variant_builder_add(&uris, "s", uri);
    g_free(uri);
  }
  // The second argument, the startup notification id, is left empty.
  g_dbus_connection_call(bus, kFileManagerName, kFileManagerPath, kFileManagerName, "ShowItems",
                         g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kRevealTimeoutMs,
                         nullptr, answer_reveal, new Done(std::move(done)));
  g_object_unref(bus);
}

}  // namespace lomis::platform::gtk
