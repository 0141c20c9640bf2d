#pragma once
// What every update check and installation of this run starts from: the updater's
// settings and the installed bundle's path, read once when the application is built.

#include <string>

#include "base/result.h"
#include "shell/app.h"
#include "update/install.h"
#include "update/update_check_context.h"
#include "update/updater_settings.h"

namespace lomis {

// Reads the "updater" group's settings entry (nullptr for none) and works out the bundle
// path from the executable the platform started. A bad entry fails the application's
// build; an unknown bundle path only fails installations.
Status initialize_updater_state(const AppHandle& app, const OrderedJson* settings_entry);

// The application's check context: its endpoints, key, version and bundle path. Fails when
// the updater was never initialised or names no endpoint.
Result<UpdateCheckContext> application_check_context(const AppHandle& app);

// How an installation replaces the installed bundle; fails when its path is unknown.
Result<InstallContext> application_install_context(const AppHandle& app);

}  // namespace lomis
