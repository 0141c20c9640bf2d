/*
 * Keeps every page listener in one vector guarded by a mutex, so registration, removal and the two
 * lookups can run from any thread. Ids come from a counter that starts at 1 and grows by one on
 * each listen. Lookups group matching ids by web view label in a sorted map, in registration order
 * within each label.
 */
#include "bridge/event_registry.h"

#include <algorithm>

namespace lomis {

uint32_t EventRegistry::listen(const std::string& webview_label, const std::string& event, EventTarget target,
                               uint32_t handler) {
  std::lock_guard lock(mutex_);
  uint32_t id = next_id_++;
  listeners_.push_back(EventListener{id, event, std::move(target), handler, webview_label});
  return id;
}

void EventRegistry::unlisten(const std::string& event, uint32_t id) {
  std::lock_guard lock(mutex_);
  // Both the id and the event must match, so an id given with the wrong event name removes
  // nothing.
  std::erase_if(listeners_, [&](const EventListener& listener) { return listener.id == id && listener.event == event; });
}

void EventRegistry::forget_webview(const std::string& webview_label) {
  std::lock_guard lock(mutex_);
  // Drops every listener the web view registered, whatever its event.
  std::erase_if(listeners_, [&](const EventListener& listener) { return listener.webview_label == webview_label; });
}

std::map<std::string, std::vector<uint32_t>> EventRegistry::receivers(const std::string& event,
                                                                      const EventTarget* given) const {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::vector<uint32_t>> found;
  for (const EventListener& listener : listeners_) {
    if (listener.event != event) continue;
    // A null target means a plain emit, so every listener of the event is included.
    if (given != nullptr && !event_target_matches(*given, listener.target)) continue;
    found[listener.webview_label].push_back(listener.id);
  }
  return found;
}

std::map<std::string, std::vector<uint32_t>> EventRegistry::window_receivers(const std::string& event,
                                                                             const std::string& label) const {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::vector<uint32_t>> found;
  for (const EventListener& listener : listeners_) {
    if (listener.event != event) continue;
    using Kind = EventTarget::Kind;
    // Labels are compared only for Window and WebviewWindow listeners. AnyLabel, Webview and App
    // listeners never receive window events; for example, a Webview "main" listener is skipped for
    // window "main".
    bool for_window = (listener.target.kind == Kind::window || listener.target.kind == Kind::webview_window) &&
                      listener.target.label == label;
    if (!for_window && listener.target.kind != Kind::any) continue;
    found[listener.webview_label].push_back(listener.id);
  }
  return found;
}

}  // namespace lomis
