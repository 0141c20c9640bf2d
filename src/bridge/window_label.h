#pragma once
// Which window (or web view) a window or web view command acts on: the optional "label"
// argument, or the caller's own.

#include <string>

#include "base/result.h"
#include "bridge/page_call.h"

namespace lomis {

inline constexpr const char* kWindowNotFoundText = "window not found";
inline constexpr const char* kWebviewNotFoundText = "webview not found";

// The window named by the call's "label" argument, or the window that made the call; an
// open window's label, or `not_found_text`.
Result<std::string> resolve_window_label(const PageCall& call, const char* not_found_text);

}  // namespace lomis
