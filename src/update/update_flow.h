#pragma once
// The application's own update routine: check, and when a newer release exists, download,
// prove and install it at once, then tell the user it is ready. The automatic run at start
// is silent but for the menu; a run the user starts reports every outcome.

#include <string>

#include "shell/app.h"

namespace lomis {

inline constexpr const char* kUpdateErrorTitle = "Update Error";
inline constexpr const char* kCheckForUpdatesTitle = "Check for Updates";

// "Couldn't check for updates: …", "Couldn't download the update: …",
// "LOMIS is up to date (v1.4.0)."
std::string check_failed_message(const std::string& error);
std::string download_failed_message(const std::string& error);
std::string up_to_date_message(const std::string& product_name, const std::string& version);

// The whole run; blocks on the network, so it runs as a task.
void run_update_check(const AppHandle& app, bool manual);

// Spawns run_update_check as a task and returns at once.
void start_update_check(const AppHandle& app, bool manual);

}  // namespace lomis
