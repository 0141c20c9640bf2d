#pragma once
// End-to-end tests that need a process of their own (a private environment, a fresh GTK)
// run this test binary again as a child: `<binary> --child <scenario> [arguments...]`; the
// arguments are there for the scenario to read from its command line, as the program does.
// Tests that start the program itself, or another program, run it the same way.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lomis::testing {

struct ChildScenario {
  std::string_view name;
  int (*run)();
};

// The test binary's main: runs the named child scenario, or else the tests.
int child_or_tests_main(int argc, char** argv, std::span<const ChildScenario> scenarios);

struct ChildResult {
  int exit_code = -1;  // -1 when it did not start or did not exit normally
  bool timed_out = false;
  std::string output;  // empty unless captured
  std::string errors;
};

// A value of nullopt removes the variable from the child's environment.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

struct ProgramRun {
  std::vector<std::string> command;  // the first word is the program's path
  EnvironmentChanges environment = {};
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
  // Captured output is read until every process that holds the streams (the web view's
  // helpers too) has let go of them; otherwise the program writes to the test's own streams.
  bool capture_output = true;
  // Called between looks at the program, e.g. to keep the test's own loop going while the
  // program talks to it; by default the test just sleeps.
  std::function<void()> while_waiting = {};
};

// Runs the program and waits for it to end; past the timeout it is killed.
ChildResult run_program(const ProgramRun& run);

// This binary's `--child <scenario>` with `environment` changed.
ChildResult run_child(const std::string& scenario, const EnvironmentChanges& environment,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace lomis::testing
