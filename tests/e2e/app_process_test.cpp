// Ending and restarting the whole program from its page on the GTK backend, watched from
// outside: the exit status, and what a restart starts.
//
// The program runs in a process of its own: this binary started again for one of the child
// scenarios below.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/run.h"
#include "app_child_scenarios.h"
#include "child_process.h"
#include "local_app_settings.h"
#include "loopback_http_server.h"
#include "platform/gtk/gtk_platform.h"

namespace lomis::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kExitPage = R"(<!doctype html><html><head><title>Exit</title><script>
window.__SHELL_INTERNALS__.invoke("plugin:process|exit", { code: 3 });
</script></head><body>exit</body></html>)";

constexpr const char* kRestartPage = R"(<!doctype html><html><head><title>Restart</title><script>
window.__SHELL_INTERNALS__.invoke("plugin:process|restart");
</script></head><body>restart</body></html>)";

// The program on a loopback copy of the web application whose page is `page`; ends this
// process as the program's main would.
[[noreturn]] void run_program_on(const char* page) {
  auto server = LoopbackHttpServer::start([page](const HttpRequest& request) {
    if (request.path != "/") return HttpResponse{404, "text/plain", "not found"};
    return HttpResponse{200, "text/html; charset=utf-8", page};
  });
  if (!server) std::_Exit(10);
  auto platform = platform::make_gtk_platform({.application_id = "com.lomis.desktop.e2e.process"});
  std::string address = (*server)->url("/");
  int code = run_app(*platform, [&] { return local_app_settings(address); });
  std::fflush(nullptr);
  std::_Exit(code);
}

// The program at `program` started for the child scenario `scenario`.
ChildResult run_scenario(const fs::path& program, const std::string& scenario,
                         const EnvironmentChanges& environment = {}) {
  return run_program({.command = {program.string(), "--child", scenario}, .environment = environment, .timeout = 90s});
}

fs::path this_program() { return fs::read_symlink("/proc/self/exe"); }

TEST(AppProcess, ExitWithThreeFromThePageEndsTheProgramWithStatusThree) {
  ChildResult ended = run_scenario(this_program(), "exit-with-three-from-the-page");
  EXPECT_FALSE(ended.timed_out);
  EXPECT_EQ(ended.exit_code, 3) << ended.errors;
}

// The program a restart should start: records its arguments, NUL-separated, where the
// environment says; the record appears whole.
constexpr const char* kProbe = R"(#!/bin/sh
for argument in "$@"; do printf '%s\0' "$argument"; done > "$LOMIS_PROBE_RECORD.partial"
mv "$LOMIS_PROBE_RECORD.partial" "$LOMIS_PROBE_RECORD"
)";

std::string info_plist(const std::string& executable) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleIdentifier</key><string>com.lomis.desktop</string>
  <key>CFBundleExecutable</key><string>)" +
         executable + R"(</string>
</dict>
</plist>
)";
}

std::vector<std::string> read_record(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::vector<std::string> arguments;
  std::string all = text.str();
  size_t begin = 0;
  for (size_t end; (end = all.find('\0', begin)) != std::string::npos; begin = end + 1) {
    arguments.push_back(all.substr(begin, end - begin));
  }
  return arguments;
}

bool wait_for_file(const fs::path& path, std::chrono::milliseconds timeout) {
  for (auto deadline = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < deadline;) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return fs::exists(path);
}

TEST(AppProcess, ARestartInsideABundleStartsTheDeclaredExecutableAndTheOldProgramEndsWithZero) {
  struct Case {
    const char* name;
    const char* declared;
    bool starts_probe;
  };
  const Case cases[] = {
      {"declared probe", "probe", true},
      // The new instance cannot start: the old one still ends, with status 0.
      {"declared executable missing", "absent", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path root = fs::temp_directory_path() / ("lomis_bundle_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path macos = root / "Lomis.app" / "Contents" / "MacOS";
    fs::create_directories(macos);
    // The running executable must sit in the bundle itself: /proc/self/exe names a link's target.
    std::error_code linked;
    fs::create_hard_link(this_program(), macos / "lomis-e2e", linked);
    if (linked) fs::copy_file(this_program(), macos / "lomis-e2e");
    std::ofstream(macos / "probe") << kProbe;
    fs::permissions(macos / "probe", fs::perms::owner_all);
    std::ofstream(macos.parent_path() / "Info.plist") << info_plist(c.declared);
    fs::path record = root / "record";

    ChildResult ended =
        run_scenario(macos / "lomis-e2e", "restart-from-the-page", {{"LOMIS_PROBE_RECORD", record.string()}});
    EXPECT_FALSE(ended.timed_out);
    EXPECT_EQ(ended.exit_code, 0) << ended.errors;
    if (c.starts_probe) {
      ASSERT_TRUE(wait_for_file(record, 10s));
      EXPECT_EQ(read_record(record), (std::vector<std::string>{"--child", "restart-from-the-page"}));
    } else {
      EXPECT_FALSE(wait_for_file(record, 1s));
    }
    fs::remove_all(root);
  }
}

}  // namespace

int exit_with_three_from_the_page() { run_program_on(kExitPage); }
int restart_from_the_page() { run_program_on(kRestartPage); }

}  // namespace lomis::testing
