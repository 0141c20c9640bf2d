// Starting launcher programs: the argument vector as given, the detached start in a session
// of its own with the null device for its streams, and the waited start's error texts.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/opener_launch.h"

namespace lomis {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A launcher that records, next to itself, its arguments (NUL-separated), its /proc stat
// line and where its standard streams lead; "args" is written last.
constexpr const char* kRecordingLauncher = R"(#!/bin/sh
dir=$(dirname "$0")
cat /proc/$$/stat > "$dir/stat"
streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)
printf '%s\n' "$streams" > "$dir/streams"
for argument in "$@"; do printf '%s\0' "$argument"; done > "$dir/args.partial"
mv "$dir/args.partial" "$dir/args"
)";

// Each test gets a per-process temporary directory that holds the launcher scripts and the files
// they write.
class OpenerLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("lomis_launch_" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string script(const std::string& name, const std::string& text, bool executable = true) {
    fs::path path = directory_ / name;
    std::ofstream(path) << text;
    // A non-executable script lets the launch fail with the system's permission error instead of
    // running.
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return path.string();
  }

  std::string read(const std::string& name) {
    std::ifstream file(directory_ / name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // Polls every 10 ms for up to 10 s. A detached launch returns before the launcher has run, so
  // its output must be waited for.
  bool wait_for(const std::string& name) {
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
      if (fs::exists(directory_ / name)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Every argument is written with a trailing NUL, so the last one is found like the others. An
  // empty argument shows up as two adjacent NULs: for example "a\0\0" splits into "a" and "".
  std::vector<std::string> recorded_arguments() {
    std::vector<std::string> arguments;
    std::string text = read("args");
    size_t begin = 0;
    for (size_t end; (end = text.find('\0', begin)) != std::string::npos; begin = end + 1) {
      arguments.push_back(text.substr(begin, end - begin));
    }
    return arguments;
  }

  fs::path directory_;
};

// Each argument a shell would take apart or expand arrives as one element, unchanged.
const std::vector<std::string> kAwkwardArguments = {
    "https://example.com/a b?q=\"x\"&r='y'#z", "$(touch pwned); `touch pwned`", "a;b|c>d", "line\nbreak", "", "-a"};

TEST_F(OpenerLaunchTest, DetachedLauncherGetsEachArgumentAsOneElementInASessionOfItsOwn) {
  std::string launcher = script("launcher", kRecordingLauncher);
  std::vector<std::string> command = {launcher};
  command.insert(command.end(), kAwkwardArguments.begin(), kAwkwardArguments.end());
  ASSERT_TRUE(launch_detached(command));
  // The script writes "args" last, by renaming a finished file, so once it exists "stat" and
  // "streams" are complete and "args" is never seen half-written.
  ASSERT_TRUE(wait_for("args"));
  EXPECT_EQ(recorded_arguments(), kAwkwardArguments);
  // A missing "pwned" file shows that no shell parsed the arguments.
  EXPECT_FALSE(fs::exists(directory_ / "pwned"));
  EXPECT_EQ(read("streams"), "/dev/null\n/dev/null\n/dev/null\n");

  // "pid (sh) state ppid pgrp session ...": a session leader, and not our child.
  std::istringstream stat(read("stat"));
  long pid = 0, ppid = 0, group = 0, session = 0;
  std::string name, state;
  // The fields are read in /proc stat order: pid, name, state, parent pid, process group, session.
  stat >> pid >> name >> state >> ppid >> group >> session;
  // The launcher leads its own session and process group, and its parent is not the test process.
  EXPECT_EQ(session, pid);
  EXPECT_EQ(group, pid);
  EXPECT_NE(ppid, static_cast<long>(::getpid()));
}

TEST_F(OpenerLaunchTest, DetachedLaunchReturnsWithoutWaitingForTheLauncher) {
  std::string launcher = script("slow", "#!/bin/sh\nsleep 5\n");
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(launch_detached({launcher}));
  // The script sleeps 5 s. Returning in under 2 s shows the detached call did not wait for it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(OpenerLaunchTest, WaitedLauncherGetsTheSameArgumentsAndSucceedsOnStatusZero) {
  std::string launcher = script("launcher", kRecordingLauncher);
  std::vector<std::string> command = {launcher};
  command.insert(command.end(), kAwkwardArguments.begin(), kAwkwardArguments.end());
  ASSERT_TRUE(launch_and_wait(command));
  // Waited for: the record is complete when the call returns.
  EXPECT_EQ(recorded_arguments(), kAwkwardArguments);
  EXPECT_EQ(read("streams"), "/dev/null\n/dev/null\n/dev/null\n");
}

TEST_F(OpenerLaunchTest, FailuresNameTheLauncherAndWhy) {
  // The expected texts follow fixed rules. A non-zero exit reports each argument quoted with inner
  // quotes escaped. A kill reports the signal number. A start failure reports the program as given
  // plus the system error, in both the waited and the detached modes, for absolute paths and for
  // names looked up in PATH alike.
  std::string exits = script("exits", "#!/bin/sh\nexit 3\n");
  std::string killed = script("killed", "#!/bin/sh\nkill -9 $$\n");
  std::string not_executable = script("plain", "#!/bin/sh\nexit 0\n", false);
  struct Case {
    std::vector<std::string> command;
    bool wait;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{exits, "https://x/\"q\"", "Safari"}, true,
       "Launcher \"" + exits + "\" \"https://x/\\\"q\\\"\" \"Safari\" failed with exit status: 3"},
      {{killed}, true, "Launcher \"" + killed + "\" failed with signal: 9"},
      {{not_executable, "https://x/"}, true, "cannot start " + not_executable + ": Permission denied"},
      {{not_executable, "https://x/"}, false, "cannot start " + not_executable + ": Permission denied"},
      {{"/nonexistent/launcher"}, false, "cannot start /nonexistent/launcher: No such file or directory"},
      {{"lomis-no-such-launcher", "https://x/"}, false, "cannot start lomis-no-such-launcher: No such file or directory"},
      {{"lomis-no-such-launcher"}, true, "cannot start lomis-no-such-launcher: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command[0]);
    Status outcome = c.wait ? launch_and_wait(c.command) : launch_detached(c.command);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, c.error);
  }
}

TEST_F(OpenerLaunchTest, ProgramsWithoutASlashAreFoundInPath) {
  script("lomis-test-launcher", kRecordingLauncher);
  // getenv may return null, so an unset PATH is saved as empty text.
  std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", ("/nonexistent:" + directory_.string() + ":" + saved).c_str(), 1);
  Status outcome = launch_and_wait({"lomis-test-launcher", "mailto:x@example.com"});
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(recorded_arguments(), std::vector<std::string>{"mailto:x@example.com"});
}

}  // namespace
}  // namespace lomis
