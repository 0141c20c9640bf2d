/*
 * Builds the "dialog" command group. Each of its three commands reads its arguments into a native
 * request and hands it to the main thread. The command then returns success at once, and the
 * page's call is resolved later from the answer callback. For the open and save panels, each
 * chosen path is first registered as an allowed location, and only then does the page get its
 * answer. Initialization calls allowed_file_locations once, ahead of any command.
 */
#include "bridge/dialog_group.h"

#include "bridge/command_table.h"
#include "bridge/dialog_allowed_locations.h"
#include "bridge/dialog_file_request.h"
#include "bridge/dialog_message_box.h"
#include "bridge/dialog_message_request.h"
#include "bridge/group_script_texts.h"
#include "bridge/page_call.h"

namespace lomis {

namespace {

// The box's default title is the configured product name, or the package name when no product name
// is set.
std::string product_name(const AppHandle& app) {
  return app.settings().product_name().value_or(app.settings().package().name);
}

// Each command shows its dialog and answers the page when the user has answered it.
Status message_command(const PageCall& call) {
  // An argument error ends the command with that error. Otherwise the results list moves into the
  // callback, so the pressed index can still be mapped to text after the request itself has been
  // consumed.
  auto box = read_message_box_call(call.args(), product_name(call.app), call.window_label);
  if (!box) return std::unexpected(box.error());
  show_message_box(call.app, std::move(box->request),
                   [call, results = std::move(box->results)](std::optional<size_t> pressed) {
                     call.resolve(message_result(results, pressed));
                   });
  return {};
}

// Every chosen entry becomes an allowed location before the page hears of it.
void remember_chosen(const AppHandle& app, const FilePanelCall& panel, const std::vector<std::string>& paths) {
  AllowedFileLocations& locations = allowed_file_locations(app);
  for (const std::string& path : paths) {
    // A directory panel returns folders, which are allowed with or without their subtree according
    // to `recursive`. Any other panel returns single files.
    if (panel.request.directories) {
      locations.allow_folder(path, panel.recursive);
    } else {
      locations.allow_file(path);
    }
  }
}

Status open_command(const PageCall& call) {
  auto panel = read_open_panel_call(call.args(), call.window_label);
  if (!panel) return std::unexpected(panel.error());
  // The request is copied because the callback also captures the whole FilePanelCall. The callback
  // still needs `directories`, `recursive` and `multiple` after the panel has taken its own
  // request.
  platform::FilePanelRequest request = panel->request;
  show_file_panel(call.app, std::move(request),
                  [call, opened = *panel](std::optional<std::vector<std::string>> paths) {
                    if (paths) remember_chosen(call.app, opened, *paths);
                    // When the panel is dismissed, paths is nullopt, so the allow step is skipped
                    // but the page is still resolved.
                    call.resolve(open_panel_answer(paths, opened.request.multiple));
                  });
  return {};
}

Status save_command(const PageCall& call) {
  auto panel = read_save_panel_call(call.args(), call.window_label);
  if (!panel) return std::unexpected(panel.error());
  platform::FilePanelRequest request = panel->request;
  show_file_panel(call.app, std::move(request),
                  [call, opened = *panel](std::optional<std::vector<std::string>> paths) {
                    if (paths) remember_chosen(call.app, opened, *paths);
                    call.resolve(save_panel_answer(paths));
                  });
  return {};
}

// These are the command names the page uses within this group. A handler returns an error only for
// bad arguments; its real answer arrives through call.resolve.
constexpr AnsweringCommandEntry kDialogCommands[] = {
    {"message", message_command},
    {"open", open_command},
    {"save", save_command},
};

}  // namespace

CommandGroup dialog_group() {
  return CommandGroup{
      .name = kDialogGroup,
      .initialize = [](const AppHandle& app, const OrderedJson*) -> Status {
        (void)allowed_file_locations(app);
        return {};
      },
      .handle = answering_command_handler(kDialogCommands),
      .page_script = std::string(group_script_texts::kDialogScript),
      .own_scheme = {},
  };
}

}  // namespace lomis
