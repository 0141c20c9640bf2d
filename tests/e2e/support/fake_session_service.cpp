/*
 * Runs one D-Bus object on a thread with its own GMainContext and main loop. The constructor
 * starts the thread and blocks until `serve` has connected, registered the object and asked for
 * the bus name, or failed; `ready_` records whether the name was won. GDBus then dispatches each
 * call on that context to `on_method_call`, which forwards it to the handler. The destructor
 * queues a quit on the context, joins the thread and releases the loop and context.
 */
#include "fake_session_service.h"

namespace lomis::testing {

std::string session_bus_address() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // When no session bus address can be found, the result is an empty string.
  std::string text = address != nullptr ? address : "";
  g_free(address);
  return text;
}

FakeSessionService::FakeSessionService(const std::string& bus_address, SessionServiceName name,
                                       MethodHandler on_call, std::function<void()> before_close)
    : name_(name), on_call_(std::move(on_call)), before_close_(std::move(before_close)) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  // `bus_address` is copied into the thread, since the referenced string need not outlive the
  // constructor.
  thread_ = std::thread([this, bus_address] { serve(bus_address); });
  std::unique_lock lock(mutex_);
  // After this wait `ready_` is settled, so `ready()` can read it without the lock.
  started_.wait(lock, [&] { return finished_starting_; });
}

FakeSessionService::~FakeSessionService() {
  // The quit is queued on the service's own context so that it runs on the thread that runs the
  // loop.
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

void FakeSessionService::on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  static_cast<FakeSessionService*>(self)->on_call_(method, parameters, invocation);
}

bool FakeSessionService::register_and_own(GDBusConnection* connection) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(name_.interface_xml, nullptr);
  if (node == nullptr) return false;
  // One static vtable serves every instance; the `this` passed as user data tells them apart.
  static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
  g_dbus_connection_register_object(connection, name_.object_path, node->interfaces[0], &vtable, this, nullptr,
                                    nullptr);
  g_dbus_node_info_unref(node);
  // Asks the bus for the name synchronously with a 5000 ms timeout; a null reply means the call
  // failed or timed out.
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name_.bus_name, 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, nullptr);
  if (reply == nullptr) return false;
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  return answer == 1;  // primary owner
}

void FakeSessionService::serve(const std::string& bus_address) {
  g_main_context_push_thread_default(context_);
  // The connection is made while `context_` is the thread default, so its calls are dispatched on
  // this thread; the message-bus flag makes it register with the bus before it is used.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  bool owned = connection != nullptr && register_and_own(connection);
  {
    std::lock_guard lock(mutex_);
    ready_ = owned;
    finished_starting_ = true;
  }
  started_.notify_all();
  // The loop runs only if the name was won; otherwise the thread goes straight on to close.
  if (owned) g_main_loop_run(loop_);
  // Runs even when the name was never owned, still before the connection is closed.
  if (before_close_) before_close_();
  if (connection != nullptr) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  g_main_context_pop_thread_default(context_);
}

}  // namespace lomis::testing
