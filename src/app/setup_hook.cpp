#include "app/setup_hook.h"

#include "app/menu.h"
#include "app/window_factory.h"
#include "update/update_flow.h"

namespace lomis {

Status setup_hook(const AppHandle& app) {
  auto main_window = build_window(app, "main", PageAddress::default_address(), /*maximized=*/true);
  if (!main_window) return std::unexpected(main_window.error());
  enable_preferred_tabbing(app, *main_window);
  if (auto menu = install_application_menu(app); !menu) return menu;
  // Silent but for the restart item; the first window is already usable meanwhile.
  start_update_check(app, /*manual=*/false);
  return {};
}

}  // namespace lomis
