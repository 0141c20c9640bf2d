/*
 * Shows the user an installed update. mark_update_ready updates the restart menu item on the main
 * thread and, for a manual check, asks in a message box whether to restart now. show_info is the
 * one-button box used by the check flow.
 */
#include "update/update_ready.h"

#include "bridge/dialog_message_box.h"
#include "config/process_control.h"
#include "update/update_restart_item.h"

namespace lomis {

namespace {

// Falls back to "LOMIS" when the settings name no product.
std::string product_name(const AppHandle& app) { return app.settings().product_name().value_or("LOMIS"); }

}  // namespace

std::string restart_item_text(const std::string& version) { return "Restart to Install Update (v" + version + ")"; }

std::string update_ready_message(const std::string& product_name, const std::string& version) {
  return product_name + " " + version + " has been downloaded. Restart now to finish updating?";
}

void mark_update_ready(const AppHandle& app, const std::string& version, bool manual) {
  // Menus belong to the main thread.
  app.run_on_main([app, version] {
    // When the state holds no restart item, the menu stays as it is.
    if (const UpdateRestartItem* item = app.state().get<UpdateRestartItem>()) {
      // A menu that cannot change still leaves the update installed; nothing to report.
      (void)item->set_text(restart_item_text(version));
      (void)item->set_enabled(true);
    }
  });
  // An automatic run stops here, so only the menu changed.
  if (!manual) return;
  platform::MessageBoxRequest request{
      .kind = platform::MessageKind::info,
      .title = kUpdateReadyTitle,
      .message = update_ready_message(product_name(app), version),
      .buttons = {kRestartNowButton, kLaterButton},
      .default_button = 0,
      .parent_label = "",
  };
  // The callback holds only a weak handle; when lock finds the application gone, the answer is
  // ignored.
  show_message_box(app, std::move(request), [weak_app = WeakAppHandle(app)](std::optional<size_t> pressed) {
    // Index 0 is "Restart Now". Both "Later" (1) and a dismissed box (nullopt) return without
    // restarting.
    if (pressed != 0) return;
    if (auto app = weak_app.lock()) restart_app(*app);
  });
}

void show_info(const AppHandle& app, const std::string& title, const std::string& message) {
  platform::MessageBoxRequest request{
      .kind = platform::MessageKind::info,
      .title = title,
      .message = message,
      .buttons = {"OK"},
      .default_button = 0,
      .parent_label = "",
  };
  // The answer is ignored.
  show_message_box(app, std::move(request), [](std::optional<size_t>) {});
}

}  // namespace lomis
