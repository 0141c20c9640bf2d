#pragma once
// What the user sees of an installed update: the restart item, and in a check the user
// started, the offer to restart now. Also the plain information box of the check flow.

#include <string>

#include "shell/app.h"

namespace lomis {

inline constexpr const char* kUpdateReadyTitle = "Update Ready";
inline constexpr const char* kRestartNowButton = "Restart Now";
inline constexpr const char* kLaterButton = "Later";

// "Restart to Install Update (v1.5.0)".
std::string restart_item_text(const std::string& version);
// "LOMIS 1.5.0 has been downloaded. Restart now to finish updating?"
std::string update_ready_message(const std::string& product_name, const std::string& version);

// The restart item shows the version and is enabled; when `manual`, the "Update Ready" box
// offers to restart at once. Any thread; returns without waiting for the user.
void mark_update_ready(const AppHandle& app, const std::string& version, bool manual);

// An information box with one OK button, attached to no window. Any thread; returns at once.
void show_info(const AppHandle& app, const std::string& title, const std::string& message);

}  // namespace lomis
