/*
 * Gives each web view a script message handler named "ipc" and a top-frame script that runs at
 * document start and defines `window.ipc`. Each string message becomes a ScriptMessage carrying
 * the window label and the view's current URI, and it is handed to the shared relay. The
 * per-connection Sender holds the view only weakly, and it is freed when the signal connection
 * goes.
 */
#include "platform/gtk/gtk_script_message.h"

namespace lomis::platform::gtk {
namespace {

// It must match both the "::ipc" signal detail and the name the injected script reads.
constexpr const char* kMessageHandlerName = "ipc";

// The handler is captured while the page can have changed nothing yet, so later changes to
// window.webkit by the page do not matter.
constexpr const char* kIpcObjectScript = R"JS((function () {
  var handler = window.webkit.messageHandlers.ipc;
  var post = handler.postMessage.bind(handler);
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({ postMessage: function (message) { post(message); } }),
    writable: false,
    configurable: false,
    enumerable: true,
  });
})();)JS";

// Owned by the signal closure and freed by `delete_sender` on disconnect. The weak ref keeps the
// sender from holding the view alive.
struct Sender {
  std::string label;
  GWeakRef view;
  std::shared_ptr<ScriptMessageRelay> relay;
};

void delete_sender(gpointer data, GClosure*) {
  auto* sender = static_cast<Sender*>(data);
  g_weak_ref_clear(&sender->view);
  delete sender;
}

void on_script_message(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  // Messages that are not strings are dropped.
  if (!jsc_value_is_string(value)) return;
  auto* sender = static_cast<Sender*>(data);
  // The view is null once finalized, and the message is then dropped. Otherwise a strong ref is
  // held until the URI has been copied.
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&sender->view));
  if (view == nullptr) return;
  const char* uri = webkit_web_view_get_uri(view);
  char* text = jsc_value_to_string(value);
  // `frame_url` is the view's current URI, and it is empty when there is none.
  ScriptMessage message{.webview_label = sender->label, .frame_url = uri != nullptr ? uri : "", .text = text};
  g_free(text);
  g_object_unref(view);
  // Copied: the handler may end this web view, and with it the sender.
  std::shared_ptr<ScriptMessageRelay> relay = sender->relay;
  relay->deliver(message);
}

}  // namespace

void ScriptMessageRelay::deliver(const ScriptMessage& message) const {
  if (!handler_) return;
  // Copied: the handler may replace itself.
  ScriptMessageHandler handler = handler_;
  handler(message);
}

void install_ipc_object(WebKitWebView* view, const std::string& label, std::shared_ptr<ScriptMessageRelay> relay) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  // A null world name registers the handler in the default script world.
  webkit_user_content_manager_register_script_message_handler(content, kMessageHandlerName, nullptr);
  auto* sender = new Sender{.label = label, .view = {}, .relay = std::move(relay)};
  g_weak_ref_init(&sender->view, view);
  g_signal_connect_data(content, "script-message-received::ipc", G_CALLBACK(on_script_message), sender,
                        delete_sender, GConnectFlags{});

  WebKitUserScript* script =
      webkit_user_script_new(kIpcObjectScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace lomis::platform::gtk
