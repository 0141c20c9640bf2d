/*
 * Registers the "process" command group. "exit" ends the application with the page's code, and
 * "restart" marks a restart and asks the loop to end. Both commands answer the page themselves.
 */
#include "config/process_group.h"

#include "bridge/command_table.h"
#include "bridge/page_call.h"
#include "config/process_control.h"

namespace lomis {

namespace {

// The answer goes out only if the process still runs to send it.
void exit_command(PageCall& call) {
  auto code = call.args().i32("code");
  // When the code argument cannot be read as i32, the page gets that error and nothing ends.
  if (!code) return call.reject(code.error());
  exit_app(call.app, *code);
  call.resolve(nullptr);
}

void restart_command(PageCall& call) {
  request_restart(call.app);
  call.resolve(nullptr);
}

constexpr SelfAnsweringCommandEntry kProcessCommands[] = {
    {"exit", exit_command},
    {"restart", restart_command},
};

}  // namespace

CommandGroup process_group() {
  return CommandGroup{
      .name = kProcessGroup,
      .initialize = [](const AppHandle& app, const OrderedJson*) -> Status {
        (void)process_control(app);
        return {};
      },
      .handle = self_answering_command_handler(kProcessCommands),
      .page_script = {},
      .own_scheme = {},
  };
}

}  // namespace lomis
