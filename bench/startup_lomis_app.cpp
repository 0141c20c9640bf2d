// The program as the start-up benchmark runs it: the real start-up and first window on the
// GTK backend, with the web application (and the release store) at a loopback address.
//   startup_lomis_app http://127.0.0.1:<port>/

#include <cstdio>
#include <string>

#include "app/run.h"
#include "platform/gtk/gtk_platform.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s http://127.0.0.1:<port>/\n", argv[0]);
    return 2;
  }
  const std::string address = argv[1];
  auto platform = lomis::platform::make_gtk_platform();
  return lomis::run_app(*platform, [&] {
    lomis::DeploymentValues deployment = lomis::DeploymentValues::built_in();
    deployment.web_app_url = address;
    // Nothing the program does at start may leave the machine.
    deployment.updater_endpoint = address + "release.json";
    deployment.updater_insecure_transport = true;
    return lomis::AppSettings(deployment);
  });
}
