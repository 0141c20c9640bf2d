#pragma once
#include <string>

#include "config/settings.h"

namespace lomis::testing {

// The program's settings pointed at a test server: the web application at `address`
// and, so that nothing the program does at start leaves the machine, the release
// manifest on the same server.
inline AppSettings local_app_settings(const std::string& address) {
  DeploymentValues deployment = DeploymentValues::built_in();
  deployment.web_app_url = address;
  deployment.updater_endpoint = address + "release.json";
  deployment.updater_insecure_transport = true;
  return AppSettings(deployment);
}

}  // namespace lomis::testing
