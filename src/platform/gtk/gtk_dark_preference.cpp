#include "platform/gtk/gtk_dark_preference.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <optional>

namespace lomis::platform::gtk {
namespace {

// Long enough for a running portal on a loaded machine, short enough not to hold up a
// window that is waiting for its colour.
constexpr int kPortalTimeoutMs = 300;
constexpr guint32 kColorSchemePreferDark = 1;

// The portal's Read answer wraps the value in one variant or, in older versions, two.
std::optional<guint32> unwrap_u32(GVariant* value) {
  GVariant* current = g_variant_ref(value);
  while (g_variant_is_of_type(current, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(current);
    g_variant_unref(current);
    current = inner;
  }
  std::optional<guint32> result;
  if (g_variant_is_of_type(current, G_VARIANT_TYPE_UINT32)) result = g_variant_get_uint32(current);
  g_variant_unref(current);
  return result;
}

std::optional<guint32> portal_color_scheme() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "Read",
      g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  GVariant* value = g_variant_get_child_value(reply, 0);
  std::optional<guint32> scheme = unwrap_u32(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return scheme;
}

bool gtk_settings_prefer_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;  // no display opened yet
  gboolean prefer_dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  return prefer_dark != FALSE;
}

}  // namespace

bool desktop_prefers_dark() {
  if (portal_color_scheme() == kColorSchemePreferDark) return true;
  return gtk_settings_prefer_dark();
}

}  // namespace lomis::platform::gtk
