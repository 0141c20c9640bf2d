/*
 * Builds the GTK platform and an application with shell defaults whose invoke handler sends every
 * page call to `handle`, which answers the four test commands itself and passes any other name to
 * the program's page commands. "test_later" answers from worker threads kept in `workers_`, and
 * `late_pending_` counts the answers those threads still owe. The destructor joins every worker,
 * so destroying a BridgeApp blocks until each late answer has been sent.
 */
#include "bridge_app.h"

#include <chrono>

#include "app/page_commands.h"
#include "bridge/channel.h"
#include "local_app_settings.h"
#include "platform/gtk/gtk_platform.h"

namespace lomis::testing {

Result<std::unique_ptr<BridgeApp>> BridgeApp::start(const std::string& address) {
  // The constructor is private, so the object is made with `new` here rather than through
  // `std::make_unique`.
  std::unique_ptr<BridgeApp> bridge_app(new BridgeApp());
  bridge_app->platform_ = platform::make_gtk_platform({.application_id = "com.lomis.desktop.e2e"});
  AppBuilder builder = AppBuilder::with_shell_defaults();
  // The handler keeps a raw pointer; the object sits behind a unique_ptr, so its address stays the
  // same when `bridge_app` is returned.
  BridgeApp* self = bridge_app.get();
  builder.invoke_handler([self](PageCall& call) { return self->handle(call); });
  auto app = builder.build(local_app_settings(address), *bridge_app->platform_);
  // On failure the half-built BridgeApp is destroyed here; it has no workers yet, so its
  // destructor joins nothing.
  if (!app) return std::unexpected(app.error());
  bridge_app->app_.emplace(*app);
  return bridge_app;
}

BridgeApp::~BridgeApp() {
  for (std::thread& worker : workers_) worker.join();
}

bool BridgeApp::handle(PageCall& call) {
  if (call.command == "test_echo") {
    if (const auto* bytes = std::get_if<Bytes>(&call.body)) {
      call.resolve_bytes(*bytes);
    } else {
      call.resolve(std::get<OrderedJson>(call.body));
    }
    return true;
  }
  if (call.command == "test_big") {
    auto size = call.args().u32("size");
    // The comma expression rejects the call and still returns true, because a rejected call counts
    // as handled and must not fall through to the page commands.
    if (!size) return call.reject(size.error()), true;
    call.resolve(std::string(*size, 'x'));
    return true;
  }
  if (call.command == "test_channel") {
    auto channel = Channel::from_argument(call, "onEvent");
    if (!channel) return call.reject(channel.error()), true;
    auto sizes = call.args().required("sizes");
    if (!sizes) return call.reject(sizes.error()), true;
    // The outer `value_or` covers an argument that could not be read and the inner one a missing
    // argument, so both of these send JSON items.
    bool bytes = call.args().optional_boolean("bytes").value_or(std::nullopt).value_or(false);
    for (const OrderedJson& size : **sizes) {
      size_t length = size.get<size_t>();
      if (bytes) {
        Bytes item(length);
        for (size_t i = 0; i < length; ++i) item[i] = static_cast<uint8_t>(i % 251);
        (*channel)->send_bytes(std::move(item));
      } else {
        // A JSON string of length - 2 letters is `length` bytes of JSON text.
        (*channel)->send(std::string(length - 2, 'c'));
      }
    }
    call.resolve(nullptr);
    return true;
  }
  if (call.command == "test_later") {
    auto ms = call.args().u32("ms");
    if (!ms) return call.reject(ms.error()), true;
    ++late_pending_;
    // The call is copied into the worker, which answers from its own thread; the counter is
    // lowered only after `resolve`, so a pending count of zero means every late answer has gone
    // out.
    workers_.emplace_back([this, call, delay = *ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      call.resolve("late");
      --late_pending_;
    });
    return true;
  }
  return handle_page_command(call);
}

}  // namespace lomis::testing
