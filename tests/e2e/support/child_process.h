#pragma once
// End-to-end tests that need a process of their own (a private environment, a fresh GTK)
// run this test binary again as a child: `<binary> --child <scenario>`.

#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lomis::testing {

struct ChildScenario {
  std::string_view name;
  int (*run)();
};

// The test binary's main: runs the named child scenario, or else the tests.
int child_or_tests_main(int argc, char** argv, std::span<const ChildScenario> scenarios);

struct ChildResult {
  int exit_code = -1;  // -1 when it did not exit normally
  bool timed_out = false;
  std::string output;
  std::string errors;
};

// A value of nullopt removes the variable from the child's environment.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

ChildResult run_child(const std::string& scenario, const EnvironmentChanges& environment,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace lomis::testing
