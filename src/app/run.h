#pragma once
#include <functional>

#include "config/settings.h"
#include "platform/platform.h"
#include "shell/app.h"

namespace lomis {

// The program: registers its command groups and hooks, builds the settings and the
// application, and runs the event loop on the native platform. Returns the exit code.
int run();

// The same on a given platform and settings (tests, demos, benchmarks).
int run_app(platform::Platform& platform, const std::function<AppSettings()>& make_settings);

// What `run` registers on the builder, in order.
void register_program(AppBuilder& builder);

}  // namespace lomis
