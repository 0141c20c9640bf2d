#pragma once
// The program's own page commands: the page names its window's title and tints its
// title-bar strip.

#include "bridge/page_call.h"

namespace lomis {

// Answers and returns true for "set_window_title" and "set_titlebar_color" (exact,
// case-sensitive names); returns false, without answering, for any other name.
bool handle_page_command(PageCall& call);

}  // namespace lomis
