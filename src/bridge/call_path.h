#pragma once
// The way every page call takes, whichever transport brought it: the invoke-key check,
// the caller's origin, admission, and dispatch to a command group or to the program's own
// commands. Main thread.

#include <string>
#include <string_view>

#include "bridge/invoke.h"
#include "bridge/page_call.h"
#include "shell/app.h"

namespace lomis {

// A command name split: "plugin:<group>|<command>[|...]" names a group command; any
// other name is one of the program's own commands.
struct CommandName {
  bool is_group = false;
  std::string group;
  std::string command;
};
CommandName split_command_name(std::string_view name);

// Local: the program's own content, the web application's scheme, host and port, or a
// group's own scheme. Remote otherwise, with the URL.
CallerOrigin classify_origin(const AppHandle& app, const std::string& origin_url);

// Answers through `responder` exactly once, or never when the invoke key does not match.
void handle_invoke(const AppHandle& app, const std::string& webview_label, InvokeRequest request,
                   InvokeResponder responder);

}  // namespace lomis
