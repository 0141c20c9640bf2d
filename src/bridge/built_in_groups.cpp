/*
 * Lists the shell's nine built-in command groups in a fixed order, each made by its own factory
 * function.
 */
#include "bridge/built_in_groups.h"

namespace lomis {

std::vector<CommandGroup> built_in_groups() {
  std::vector<CommandGroup> groups;
  groups.push_back(path_group());
  groups.push_back(event_group());
  groups.push_back(window_group());
  groups.push_back(webview_group());
  groups.push_back(app_group());
  groups.push_back(resources_group());
  groups.push_back(image_group());
  groups.push_back(menu_group());
  groups.push_back(channel_group());
  return groups;
}

}  // namespace lomis
