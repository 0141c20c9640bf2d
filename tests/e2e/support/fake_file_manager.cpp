/*
 * Serves org.freedesktop.FileManager1 through a FakeSessionService. Each ShowItems call is
 * unpacked into a ShowItemsCall, recorded under the mutex, and then answered with the configured
 * D-Bus error or with an empty reply. Calls arrive on the service's thread, and `calls()` returns
 * a copy so that any thread can read it.
 */
#include "fake_file_manager.h"

namespace lomis::testing {

namespace {

// The bus name, object path and introspection XML; only its first interface, with ShowItems, is
// served.
constexpr SessionServiceName kFileManager = {"org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)"};

}  // namespace

FakeFileManager::FakeFileManager(const std::string& bus_address, std::optional<std::string> error)
    : error_(std::move(error)),
      service_(bus_address, kFileManager,
               [this](const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
                 on_call(method, parameters, invocation);
               }) {}

std::vector<ShowItemsCall> FakeFileManager::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeFileManager::on_call(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  if (std::string(method) != "ShowItems") {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    return;
  }
  ShowItemsCall call;
  GVariantIter* uris = nullptr;
  const char* startup_id = nullptr;
  // "&s" borrows the startup id from `parameters`, and it is copied into a std::string below; the
  // array iterator is allocated and must be freed.
  g_variant_get(parameters, "(as&s)", &uris, &startup_id);
  const char* uri = nullptr;
  while (g_variant_iter_loop(uris, "&s", &uri)) call.uris.emplace_back(uri);
  g_variant_iter_free(uris);
  call.startup_id = startup_id;
  {
    // The call is recorded before it is answered, even when the answer is an error, so tests see
    // refused calls too.
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  if (error_) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", error_->c_str());
    return;
  }
  // A null value sends an empty reply, which fits ShowItems having no out arguments.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace lomis::testing
