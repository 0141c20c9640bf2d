// Runs the program's start-up on the headless platform in one of a few ways, so that a
// test can watch the failure paths that end the process.
//
//   startup_probe ok | settings-throw | bad-address | setup-fails | no-thread
//
// "ok" prints the labels of the open windows to standard output once setup is done.

#include <sys/resource.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/run.h"
#include "platform/headless/headless_platform.h"

namespace {

lomis::DeploymentValues local_deployment() {
  lomis::DeploymentValues values = lomis::DeploymentValues::built_in();
  values.web_app_url = "http://127.0.0.1:9/";
  return values;
}

// Leaves room for the heap but not for an 8 MiB thread stack.
void limit_address_space() {
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  FILE* status = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (status && std::fscanf(status, "%lu", &pages) == 1) {
    limit.rlim_cur = pages * 4096 + 4 * 1024 * 1024;
    setrlimit(RLIMIT_AS, &limit);
  }
  if (status) std::fclose(status);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "ok";
  lomis::platform::HeadlessPlatform platform;

  std::function<lomis::AppSettings()> make_settings = [] { return lomis::AppSettings(local_deployment()); };
  if (mode == "settings-throw") {
    make_settings = []() -> lomis::AppSettings { throw std::runtime_error("broken build"); };
  } else if (mode == "bad-address") {
    make_settings = [] {
      lomis::DeploymentValues values = local_deployment();
      values.web_app_url = "not a url";
      return lomis::AppSettings(values);
    };
  } else if (mode == "setup-fails") {
    platform.create_window_error = "the display went away";
  } else if (mode == "no-thread") {
    limit_address_space();
  }

  platform.post_to_main([&] {
    for (const std::string& label : platform.window_labels()) std::printf("window %s\n", label.c_str());
    std::fflush(stdout);
    platform.request_exit(0);
  });
  return lomis::run_app(platform, make_settings);
}
