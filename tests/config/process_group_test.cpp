// Ending and restarting the application through the page's "process" commands and the
// program's own operations, on the headless loop.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/process_control.h"
#include "../bridge/program_app_fixture.h"
#include "restart_probe_files.h"

namespace lomis {
namespace {

using namespace std::chrono_literals;

class ProcessGroupTest : public test_support::ProgramAppTest {
 protected:
  bool opens_main_window() const override { return false; }
};

TEST_F(ProcessGroupTest, RunRegistersItsGroupsInOrderBeforeTheShellsOwn) {
  const std::vector<std::string>& names = app_->group_names();
  ASSERT_GE(names.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
            (std::vector<std::string>{"deep-link", "opener", "updater", "process", "dialog", "path"}));
}

TEST_F(ProcessGroupTest, ExitEndsTheLoopWithTheCodeAndAnswersNull) {
  std::optional<InvokeResponse> answer;
  platform_.post_to_main([&] { answer = call("plugin:process|exit", {{"code", 3}}); });
  EXPECT_EQ(run_until_end(*app_), 3);
  EXPECT_EQ(value_of(answer), nullptr);
  EXPECT_FALSE(process_control(*app_).restart_requested());
}

TEST_F(ProcessGroupTest, ExitWithABadCodeIsAnArgumentErrorAndEndsNothing) {
  struct Case {
    OrderedJson body;
    const char* error;
  };
  const std::vector<Case> cases = {
      {OrderedJson::object(), "invalid args `code` for command `exit`: command exit missing required key code"},
      {{{"code", "3"}}, "invalid args `code` for command `exit`: invalid type: string \"3\", expected i32"},
      {{{"code", 2147483648LL}}, "invalid args `code` for command `exit`: invalid value: integer `2147483648`, expected i32"},
      {{{"code", 1.5}}, "invalid args `code` for command `exit`: invalid type: floating point `1.5`, expected i32"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(call("plugin:process|exit", c.body)), c.error) << c.body.dump();
  // Nothing was asked of the loop: a later exit decides the code.
  platform_.post_to_main([&] { platform_.request_exit(5); });
  EXPECT_EQ(run_until_end(*app_), 5);
}

TEST_F(ProcessGroupTest, RestartSetsTheFlagAndEndsTheLoopWithTheRestartCode) {
  // The loop is run here without its end handling, which would restart this test process.
  ProcessControl& control = process_control(*app_);
  control.loop_started();
  std::optional<InvokeResponse> answer;
  platform_.post_to_main([&] { answer = call("plugin:process|restart", OrderedJson::object()); });
  EXPECT_EQ(app_->run(), kRestartExitCode);
  control.loop_ended();
  EXPECT_EQ(kRestartExitCode, 2147483647);
  EXPECT_EQ(value_of(answer), nullptr);
  EXPECT_TRUE(control.restart_requested());
}

TEST_F(ProcessGroupTest, ExitRequestedFromAnotherThreadReachesTheLoop) {
  std::thread task;
  platform_.post_to_main([&] { task = std::thread([&] { exit_app(*app_, 9); }); });
  EXPECT_EQ(run_until_end(*app_), 9);
  task.join();
}

// The whole restart, in a forked child of the test (which shares the probe's directory): the loop ends, the captured executable
// starts again with the start arguments less the first, and the old process ends with 0.
class ProcessRestartDeathTest : public test_support::ProgramAppTest {
 protected:
  bool opens_main_window() const override { return false; }
  void SetUp() override {
    ProgramAppTest::SetUp();
    platform_.executable = LOMIS_RESTART_PROBE;
    platform_.arguments = {"/opt/lomis/lomis", "--flag", "lomis://open/a b"};
  }
  test_support::ProbeOutput probe_;
};

TEST_F(ProcessRestartDeathTest, ThePageRestartStartsTheRunningExecutableAgain) {
  EXPECT_EXIT(
      {
        platform_.post_to_main([&] { call("plugin:process|restart", OrderedJson::object()); });
        run_until_end(*app_);
        std::_Exit(70);  // not reached: the restart ends the process
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(probe_.wait_for_arguments(), (std::vector<std::string>{LOMIS_RESTART_PROBE, "--flag", "lomis://open/a b"}));
}

TEST_F(ProcessRestartDeathTest, ARestartFromATaskThreadEndsTheLoopAndRestarts) {
  EXPECT_EXIT(
      {
        platform_.post_to_main([&] { std::thread([&] { restart_app(*app_); }).detach(); });
        run_until_end(*app_);
        std::_Exit(70);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(probe_.wait_for_arguments(), (std::vector<std::string>{LOMIS_RESTART_PROBE, "--flag", "lomis://open/a b"}));
}

// A restart on the main thread (the menu's "Restart to Install Update", the update box's
// "Restart Now") gives up the running instance before the new process starts; otherwise
// the new process could hand its start over to the old one as it ends, and start nothing.
TEST_F(ProcessRestartDeathTest, ARestartOnTheMainThreadGivesUpTheRunningInstanceFirst) {
  const std::filesystem::path released = probe_.directory() / "released.txt";
  EXPECT_EXIT(
      {
        platform_.on_running_instance_released = [&] {
          std::ofstream(released) << (probe_.reported() ? "after the new process started" : "before");
        };
        platform_.post_to_main([&] { restart_app(*app_); });
        run_until_end(*app_);
        std::_Exit(70);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(probe_.wait_for_arguments(), (std::vector<std::string>{LOMIS_RESTART_PROBE, "--flag", "lomis://open/a b"}));
  std::ifstream file(released);
  std::string when;
  std::getline(file, when);
  EXPECT_EQ(when, "before");
}

TEST_F(ProcessRestartDeathTest, AnExitWithNoLoopRunningEndsTheProcessAtOnce) {
  EXPECT_EXIT(
      {
        exit_app(*app_, 4);
        std::_Exit(70);
      },
      ::testing::ExitedWithCode(4), "");
}

}  // namespace
}  // namespace lomis
