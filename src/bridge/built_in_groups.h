#pragma once
// The command groups the shell itself offers, in the order it adds them after the
// program's own.

#include <vector>

#include "shell/app.h"

namespace lomis {

inline constexpr const char* kPathGroup = "path";
inline constexpr const char* kEventGroup = "event";
inline constexpr const char* kWindowGroup = "window";
inline constexpr const char* kWebviewGroup = "webview";
inline constexpr const char* kAppGroup = "app";
inline constexpr const char* kResourcesGroup = "resources";
inline constexpr const char* kImageGroup = "image";
inline constexpr const char* kMenuGroup = "menu";
inline constexpr const char* kChannelGroup = "__SHELL_CHANNEL__";

CommandGroup path_group();
CommandGroup event_group();
CommandGroup window_group();
CommandGroup webview_group();
CommandGroup app_group();
CommandGroup resources_group();
CommandGroup image_group();
CommandGroup menu_group();
CommandGroup channel_group();

std::vector<CommandGroup> built_in_groups();

}  // namespace lomis
