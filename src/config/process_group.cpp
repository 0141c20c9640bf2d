#include "config/process_group.h"

#include "bridge/page_call.h"
#include "config/process_control.h"

namespace lomis {

namespace {

// The answer goes out only if the process still runs to send it.
void exit_command(PageCall& call) {
  auto code = call.args().i32("code");
  if (!code) return call.reject(code.error());
  exit_app(call.app, *code);
  call.resolve(nullptr);
}

void restart_command(PageCall& call) {
  request_restart(call.app);
  call.resolve(nullptr);
}

struct ProcessCommand {
  const char* name;
  void (*run)(PageCall& call);
};
constexpr ProcessCommand kProcessCommands[] = {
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
      .handle =
          [](PageCall& call) {
            for (const ProcessCommand& command : kProcessCommands) {
              if (call.command != command.name) continue;
              command.run(call);
              return true;
            }
            return false;
          },
      .page_script = {},
      .own_scheme = {},
  };
}

}  // namespace lomis
