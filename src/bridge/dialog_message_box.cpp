/*
 * Moves both kinds of native dialog onto the main thread. Each function captures the app, the
 * request and the callback by value and returns at once. On the main thread, a parent label that
 * names a window which no longer exists is cleared before the platform shows the dialog.
 */
#include "bridge/dialog_message_box.h"

namespace lomis {

void show_message_box(const AppHandle& app, platform::MessageBoxRequest request, platform::MessageBoxAnswer on_answer) {
  app.run_on_main([app, request = std::move(request), on_answer = std::move(on_answer)]() mutable {
    platform::Platform& platform = app.platform();
    // An empty label already means no parent, so only a non-empty label is looked up.
    if (!request.parent_label.empty() && !platform.has_window(request.parent_label)) request.parent_label.clear();
    platform.show_message_box(std::move(request), std::move(on_answer));
  });
}

void show_file_panel(const AppHandle& app, platform::FilePanelRequest request, platform::FilePanelAnswer on_answer) {
  app.run_on_main([app, request = std::move(request), on_answer = std::move(on_answer)]() mutable {
    platform::Platform& platform = app.platform();
    if (!request.parent_label.empty() && !platform.has_window(request.parent_label)) request.parent_label.clear();
    platform.show_file_panel(std::move(request), std::move(on_answer));
  });
}

}  // namespace lomis
