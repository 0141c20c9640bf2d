#pragma once
// The desktop's customary application menu, made of predefined items, for a page that asks
// for the default one to start from.

#include <memory>
#include <string>

#include "bridge/menu_model.h"

namespace lomis {

// A menu of submenus: the application's (named `app_name`), File, Edit, View and Window.
std::shared_ptr<MenuNode> default_application_menu(const std::string& app_name);

}  // namespace lomis
