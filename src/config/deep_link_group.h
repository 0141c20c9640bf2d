#pragma once
// The command group "deep-link": the links the desktop hands the application, as an event
// to the pages and as the current links a page can ask for.

#include "shell/app.h"

namespace lomis {

inline constexpr const char* kDeepLinkGroup = "deep-link";
// Registering a scheme at run time is not something this desktop offers a program.
inline constexpr const char* kUnsupportedPlatformText = "unsupported platform";

CommandGroup deep_link_group();

}  // namespace lomis
