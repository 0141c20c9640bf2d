#include "app/run.h"

#include "app/menu_commands.h"
#include "app/page_commands.h"
#include "app/settings_thread.h"
#include "app/setup_hook.h"
#include "shell/panic.h"

namespace lomis {

// The registration table, in order. The command groups "deep-link", "opener",
// "updater", "process" and "dialog" join it before the page command handler as they are
// built.
void register_program(AppBuilder& builder) {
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
  return app->run();
}

}  // namespace lomis
