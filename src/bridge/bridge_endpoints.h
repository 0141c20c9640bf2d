#pragma once
// Connects the page bridge to the web views: the "ipc" scheme, the posted-message
// channel and the program's local-content scheme "shell".

#include "platform/platform.h"
#include "shell/app.h"

namespace lomis {

void attach_bridge_endpoints(const AppHandle& app);

// The local-content scheme's answer: the asset, or 500 with the lookup's error text.
platform::SchemeResponse answer_local_content(const AppSettings& settings, const platform::SchemeRequest& request);

}  // namespace lomis
