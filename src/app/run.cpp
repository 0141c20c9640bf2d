#include "app/run.h"

#include "app/menu_commands.h"
#include "app/page_commands.h"
#include "app/settings_thread.h"
#include "app/setup_hook.h"
#include "bridge/dialog_group.h"
#include "config/deep_link_group.h"
#include "config/opener_group.h"
#include "config/process_control.h"
#include "config/process_group.h"
#include "shell/panic.h"
#include "shell/task_runtime.h"
#include "update/updater_group.h"

namespace lomis {

// The registration table, in order: the command groups "deep-link", "opener", "updater",
// "process" and "dialog", then the page command handler, the setup hook and the menu
// listener.
void register_program(AppBuilder& builder) {
  builder.plugin(deep_link_group());
  builder.plugin(opener_group());
  builder.plugin(updater_group());
  builder.plugin(process_group());
  builder.plugin(dialog_group());
  builder.invoke_handler(handle_page_command);
  builder.setup(setup_hook);
  builder.on_menu_event(handle_menu_event);
}

int run_app(platform::Platform& platform, const std::function<AppSettings()>& make_settings) {
  AppBuilder builder = AppBuilder::with_shell_defaults();
  register_program(builder);
  AppSettings settings = create_settings_on_thread(make_settings);
  auto app = builder.build(std::move(settings), platform);
  if (!app) panic("error while running application: " + app.error().message);
  int code = run_until_end(*app);
  // Nothing may outlive the platform the tasks post to: transfers abort, and the tasks end.
  end_tasks();
  return code;
}

}  // namespace lomis
