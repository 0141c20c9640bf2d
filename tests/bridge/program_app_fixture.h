#pragma once
// The program's registration (run's groups and handlers) on top of the shell, built on the
// headless platform with one window "main".

#include "app/run.h"
#include "group_call_fixture.h"
#include "shell/task_runtime.h"

namespace lomis::test_support {

class ProgramAppTest : public GroupCallTest {
 protected:
  void configure(DeploymentValues&, AppBuilder& builder) override { register_program(builder); }

  // The program's setup hook may start the update check as a task; it ends before what it
  // uses does.
  void TearDown() override { end_tasks(); }
};

}  // namespace lomis::test_support
