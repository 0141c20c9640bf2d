/*
 * Builds one web view's ordered init scripts. The bridge scripts are filled with the app's invoke
 * key, the platform's OS name and the frozen-prototypes setting, and `label` is used as both the
 * window label and the web view label.
 */
#include "bridge/script_injection.h"

#include "bridge/bridge_scripts.h"
#include "bridge/bridge_state.h"

namespace lomis {

std::vector<std::string> page_init_scripts(const AppHandle& app, const std::string& label,
                                           const std::vector<std::string>& window_scripts) {
  std::vector<std::string> scripts = bridge_init_scripts(BridgeScriptValues{
      .invoke_key = app.bridge().invoke_key(),
      .os_name = std::string(bridge_os_name()),
      .window_label = label,
      .webview_label = label,
      .frozen_prototypes = app.settings().security().frozen_prototypes,
  });
  for (const CommandGroup& group : app.groups()) {
    // Groups with an empty page script add nothing.
    if (!group.page_script.empty()) scripts.push_back(group.page_script);
  }
  scripts.insert(scripts.end(), window_scripts.begin(), window_scripts.end());
  return scripts;
}

}  // namespace lomis
