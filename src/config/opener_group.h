#pragma once
// The command group "opener": what leaves the application's windows for the desktop's own
// applications. Clicked outside links (through the group's page script), URLs the page opens
// within the opener scope, and files shown in the file manager.

#include <string>

#include "shell/app.h"

namespace lomis {

inline constexpr const char* kOpenerGroup = "opener";
// A "with" value that asks for the default handler, like no "with" at all; the scope still
// sees it.
inline constexpr const char* kInAppBrowser = "inAppBrowser";

struct OpenerOptions {
  // Adds the page script that sends clicked outside links to the desktop.
  bool open_clicked_links = true;
};

CommandGroup opener_group(OpenerOptions options = {});

// The page script that sends clicked outside links to the desktop.
const std::string& open_links_script();

}  // namespace lomis
