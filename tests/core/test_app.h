#pragma once
// A built application on the headless platform, pointed at a local web application.

#include "config/settings.h"
#include "platform/headless/headless_platform.h"
#include "shell/app.h"

namespace lomis::testing {

inline DeploymentValues local_deployment() {
  DeploymentValues values = DeploymentValues::built_in();
  values.web_app_url = "http://127.0.0.1:8123/";
  return values;
}

inline AppHandle build_test_app(platform::HeadlessPlatform& platform, AppBuilder builder = AppBuilder::with_shell_defaults()) {
  auto app = builder.build(AppSettings(local_deployment()), platform);
  if (!app) throw std::runtime_error(app.error().message);
  return *app;
}

}  // namespace lomis::testing
