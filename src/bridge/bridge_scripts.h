#pragma once
// The page half of the bridge: the scripts every web view gets, in order, before any
// script of its own page runs. The texts live in bridge/js/*.js, embedded at build time;
// values put into them are JSON-encoded.

#include <string>
#include <string_view>
#include <vector>

namespace lomis {

struct BridgeScriptValues {
  std::string invoke_key;
  // "linux" here, "macos" on macOS.
  std::string os_name;
  std::string window_label;
  std::string webview_label;
  bool frozen_prototypes = false;
};

// The operating-system name this build reports to the page.
std::string_view bridge_os_name();

// Marker, transport, metadata and bridge core, in that order.
std::vector<std::string> bridge_init_scripts(const BridgeScriptValues& values);

// The event group's page script: `__SHELL_EVENT_PLUGIN_INTERNALS__`.
std::string_view event_group_script();

}  // namespace lomis
