/*
 * Hands out each web view's resource table under a mutex, and drops a web view's state when the
 * web view goes away.
 */
#include "bridge/bridge_state.h"

namespace lomis {

std::shared_ptr<ResourceTable> BridgeState::resources(const std::string& webview_label) {
  std::lock_guard lock(resources_mutex_);
  // operator[] inserts an empty pointer for a new label, which is then filled, so one label gets
  // the same table until it is forgotten.
  std::shared_ptr<ResourceTable>& table = resources_[webview_label];
  if (!table) table = std::make_shared<ResourceTable>();
  return table;
}

void BridgeState::forget_webview(const std::string& webview_label) {
  events_.forget_webview(webview_label);
  std::lock_guard lock(resources_mutex_);
  // Anything still holding the shared table keeps it alive; a later call to resources with this
  // label makes a new, empty table.
  resources_.erase(webview_label);
}

}  // namespace lomis
