#pragma once
#include <functional>

#include "config/settings.h"

namespace lomis {

inline constexpr size_t kSettingsThreadStackSize = 8 * 1024 * 1024;
inline constexpr const char* kSettingsThreadName = "generated shell context creation";

// Creates the settings on a thread of their own with an 8 MiB stack and waits for it.
// A thread that cannot start is a panic; a failure while creating the settings writes
// one line on standard error and ends the process with status 101.
AppSettings create_settings_on_thread(const std::function<AppSettings()>& make_settings);

}  // namespace lomis
