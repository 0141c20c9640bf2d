#pragma once
// Sending events to page listeners. Any thread.

#include <string>

#include "base/json.h"
#include "base/result.h"
#include "bridge/event_protocol.h"
#include "shell/app.h"

namespace lomis {

// To every listener of the event, whatever its target.
Status emit(const AppHandle& app, const std::string& event, const OrderedJson& payload);
// To the listeners registered for "Any" and those whose target matches `target`.
Status emit_to(const AppHandle& app, const EventTarget& target, const std::string& event, const OrderedJson& payload);
// A window's own event: to the listeners registered for that window and to "Any" ones.
Status emit_window_event(const AppHandle& app, const std::string& label, const std::string& event,
                         const OrderedJson& payload);

}  // namespace lomis
