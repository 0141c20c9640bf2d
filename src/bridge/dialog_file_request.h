#pragma once
// The page's "open" and "save" options read into the native panel's request, and the
// chosen paths turned into the page's answer.

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "bridge/command_args.h"
#include "platform/platform.h"

namespace lomis {

struct FilePanelCall {
  platform::FilePanelRequest request;
  // Chosen folders are allowed with everything below them.
  bool recursive = false;
};

// {"options": {...}} of the "open" command; the panel is attached to `window_label`.
Result<FilePanelCall> read_open_panel_call(const CommandArgs& args, const std::string& window_label);
// {"options": {...}} of the "save" command.
Result<FilePanelCall> read_save_panel_call(const CommandArgs& args, const std::string& window_label);

// Where a panel starts for a "defaultPath": an existing folder is shown itself; any other
// path shows its parent folder with its last part as the file name.
void apply_default_path(const std::string& path, platform::FilePanelRequest& request);

// null when nothing was chosen; otherwise a path, or an array of paths when the page asked
// for several.
OrderedJson open_panel_answer(const std::optional<std::vector<std::string>>& paths, bool multiple);
OrderedJson save_panel_answer(const std::optional<std::vector<std::string>>& paths);

}  // namespace lomis
