#pragma once
// The page listeners the shell knows of, by web view. Any thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/event_protocol.h"

namespace lomis {

struct EventListener {
  uint32_t id = 0;
  std::string event;
  EventTarget target;
  uint32_t handler = 0;
  std::string webview_label;
};

class EventRegistry {
 public:
  // Stores the listener and returns its new event id.
  uint32_t listen(const std::string& webview_label, const std::string& event, EventTarget target, uint32_t handler);
  void unlisten(const std::string& event, uint32_t id);
  void forget_webview(const std::string& webview_label);

  // Web view label -> ids of its listeners of `event` that receive it: all of them when
  // `given` is null (emit), else those whose registered target matches `given` (emit_to).
  std::map<std::string, std::vector<uint32_t>> receivers(const std::string& event, const EventTarget* given) const;
  // Every web view's listeners of `event` registered for the window `label` ("Window" or
  // "WebviewWindow" with that label) or for "Any".
  std::map<std::string, std::vector<uint32_t>> window_receivers(const std::string& event,
                                                                const std::string& label) const;

 private:
  mutable std::mutex mutex_;
  uint32_t next_id_ = 1;
  std::vector<EventListener> listeners_;
};

}  // namespace lomis
