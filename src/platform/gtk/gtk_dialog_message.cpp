#include "platform/gtk/gtk_dialog_message.h"

#include <memory>

namespace lomis::platform::gtk {
namespace {

struct KindEntry {
  MessageKind kind;
  GtkMessageType type;
};
constexpr KindEntry kKinds[] = {
    {MessageKind::info, GTK_MESSAGE_INFO},
    {MessageKind::warning, GTK_MESSAGE_WARNING},
    {MessageKind::error, GTK_MESSAGE_ERROR},
};

GtkMessageType message_type(MessageKind kind) {
  for (const KindEntry& entry : kKinds) {
    if (entry.kind == kind) return entry.type;
  }
  return GTK_MESSAGE_INFO;
}

// Lives as long as the dialog; whichever comes first, a response or the dialog's end,
// answers.
struct PendingAnswer {
  MessageBoxAnswer on_answer;
  size_t button_count = 0;

  void send(std::optional<size_t> pressed) {
    if (!on_answer) return;
    MessageBoxAnswer answer = std::move(on_answer);
    on_answer = nullptr;
    answer(pressed);
  }
};

void on_response(GtkDialog* dialog, int response, gpointer data) {
  auto* pending = static_cast<PendingAnswer*>(data);
  // Buttons answer with their index; Escape and the window manager's close answer with a
  // negative code.
  if (response >= 0 && static_cast<size_t>(response) < pending->button_count) {
    pending->send(static_cast<size_t>(response));
  } else {
    pending->send(std::nullopt);
  }
  gtk_window_destroy(GTK_WINDOW(dialog));
}

void release_pending(gpointer data, GClosure*) {
  auto* pending = static_cast<PendingAnswer*>(data);
  pending->send(std::nullopt);
  delete pending;
}

}  // namespace

void show_message_dialog(GtkWindow* parent, const MessageBoxRequest& request, MessageBoxAnswer on_answer) {
  // A box without a headline shows its message as the headline.
  const bool has_title = !request.title.empty();
  const std::string& headline = has_title ? request.title : request.message;
  // Texts go in as "%s" arguments: a "%" in the page's message must not be read as a format.
  GtkWidget* widget = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             message_type(request.kind), GTK_BUTTONS_NONE, "%s", headline.c_str());
  if (has_title && !request.message.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s", request.message.c_str());
  }
  gtk_window_set_title(GTK_WINDOW(widget), request.title.c_str());
  gtk_window_set_modal(GTK_WINDOW(widget), TRUE);

  GtkDialog* dialog = GTK_DIALOG(widget);
  for (size_t index = 0; index < request.buttons.size(); ++index) {
    GtkWidget* button = gtk_dialog_add_button(dialog, request.buttons[index].c_str(), static_cast<int>(index));
    // Labels are shown as given: an underscore is part of the text, not a mnemonic.
    gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
  }
  if (request.default_button < request.buttons.size()) {
    gtk_dialog_set_default_response(dialog, static_cast<int>(request.default_button));
  }

  auto* pending = new PendingAnswer{std::move(on_answer), request.buttons.size()};
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), pending, release_pending, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(widget));
}

}  // namespace lomis::platform::gtk
