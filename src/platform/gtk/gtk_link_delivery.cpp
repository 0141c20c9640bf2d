/*
 * Handles links to this application across separate program starts. link_arguments keeps the start
 * arguments that carry a URI scheme. A second start passes them to forward_to_primary, which sends
 * them, or a plain activate, to the running instance and flushes the bus before returning. The
 * running instance turns an "open" hand-over back into strings with uris_of.
 * release_application_id asks the bus to drop the id.
 */
#include "platform/gtk/gtk_link_delivery.h"

namespace lomis::platform::gtk {

std::vector<std::string> link_arguments(const std::vector<std::string>& start_arguments) {
  std::vector<std::string> links;
  // Index 0 is the program path, so it is never taken as a link.
  for (size_t i = 1; i < start_arguments.size(); ++i) {
    // A non-null scheme means the argument parses as a URI; only that result is tested, and it is
    // then freed.
    gchar* scheme = g_uri_parse_scheme(start_arguments[i].c_str());
    if (scheme == nullptr) continue;
    g_free(scheme);
    links.push_back(start_arguments[i]);
  }
  return links;
}

void forward_to_primary(GApplication* application, const std::vector<std::string>& links) {
  if (links.empty()) {
    g_application_activate(application);
  } else {
    std::vector<GFile*> files;
    for (const std::string& link : links) files.push_back(g_file_new_for_uri(link.c_str()));
    // The empty hint string carries no extra meaning for the open request.
    g_application_open(application, files.data(), static_cast<gint>(files.size()), "");
    for (GFile* file : files) g_object_unref(file);
  }
  // The process usually ends right after forwarding, so the queued message is flushed first.
  if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
}

std::vector<std::string> uris_of(GFile** files, gint count) {
  std::vector<std::string> uris;
  for (gint i = 0; i < count; ++i) {
    gchar* uri = g_file_get_uri(files[i]);
    if (uri == nullptr) continue;
    uris.emplace_back(uri);
    g_free(uri);
  }
  return uris;
}

void release_application_id(GApplication* application) {
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  const gchar* id = g_application_get_application_id(application);
  // Only the owning, non-remote instance holds the id, so any other instance returns without
  // calling the bus.
  if (bus == nullptr || id == nullptr || g_application_get_is_remote(application)) return;
  // The call waits at most 5000 ms and passes no error out; the reply's value is not read.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", id),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

}  // namespace lomis::platform::gtk
