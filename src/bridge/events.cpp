/*
 * Sends an event to page listeners. Each entry point checks the name against the internal rule,
 * asks the registry for matching listener ids grouped by web view, and hands them to deliver.
 * deliver serializes the payload once and runs one dispatch script per web view.
 */
#include "bridge/events.h"

#include "bridge/bridge_state.h"

namespace lomis {

namespace {

Status deliver(const AppHandle& app, const std::string& event, const OrderedJson& payload,
               const std::map<std::string, std::vector<uint32_t>>& receivers) {
  std::string payload_json = to_json_text(payload);
  // Each web view gets a single script carrying all of its listener ids. With no receivers nothing
  // runs, and deliver returns success either way.
  for (const auto& [webview_label, ids] : receivers) {
    app.platform().evaluate_script(webview_label, event_delivery_script(event, payload_json, ids));
  }
  return {};
}

}  // namespace

Status emit(const AppHandle& app, const std::string& event, const OrderedJson& payload) {
  // The name is checked here too because the shell calls these functions directly, and a bad name
  // from the shell gets the internal message.
  if (!is_valid_event_name(event)) return fail(invalid_internal_event_name_text(event));
  return deliver(app, event, payload, app.bridge().events().receivers(event, nullptr));
}

Status emit_to(const AppHandle& app, const EventTarget& target, const std::string& event, const OrderedJson& payload) {
  if (!is_valid_event_name(event)) return fail(invalid_internal_event_name_text(event));
  return deliver(app, event, payload, app.bridge().events().receivers(event, &target));
}

Status emit_window_event(const AppHandle& app, const std::string& label, const std::string& event,
                         const OrderedJson& payload) {
  if (!is_valid_event_name(event)) return fail(invalid_internal_event_name_text(event));
  return deliver(app, event, payload, app.bridge().events().window_receivers(event, label));
}

}  // namespace lomis
