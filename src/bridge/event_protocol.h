#pragma once
// Events: names, targets and the scripts that register and deliver them in a page.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace lomis {

// Tagged by "kind"; every kind but "Any" and "App" carries a label.
struct EventTarget {
  enum class Kind { any, any_label, app, window, webview, webview_window };
  Kind kind = Kind::any;
  std::string label;

  static Result<EventTarget> from_json(const OrderedJson& value);
  OrderedJson to_json() const;
  bool operator==(const EventTarget&) const = default;
};

// Whether a listener registered with `registered` receives an event sent to `given`.
// A listener registered for "Any" receives every event.
bool event_target_matches(const EventTarget& given, const EventTarget& registered);

// Letters, digits, "-", "/", ":" and "_" only. The page-facing text is for names that
// arrive as arguments; the internal one for names the shell itself raises.
bool is_valid_event_name(std::string_view name);
inline constexpr const char* kInvalidEventNameText =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
std::string invalid_internal_event_name_text(std::string_view name);

// Creates the listener store and the event's entry object when missing, and defines
// entry `event_id` (configurable) as {target, handlerId}.
std::string listen_script(std::string_view event, uint32_t event_id, const EventTarget& target, uint32_t handler);
// Calls the page's dispatch function, if it exists, with {event, payload} and the ids.
std::string event_delivery_script(std::string_view event, std::string_view payload_json,
                                  const std::vector<uint32_t>& listener_ids);

}  // namespace lomis
