#pragma once
// The records the window and web view groups hand to the page, field names as the page
// reads them. Positions of windows and web views are whole pixels; pointer positions keep
// their fraction.

#include <optional>
#include <vector>

#include "base/json.h"
#include "platform/platform.h"

namespace lomis {

OrderedJson whole_position_json(const platform::Position& position);
OrderedJson pointer_position_json(const platform::Position& position);
OrderedJson size_json(const platform::Size& size);
OrderedJson monitor_json(const platform::Monitor& monitor);

// The monitor whose area holds the point, the first one listed when they overlap.
std::optional<platform::Monitor> monitor_at(const std::vector<platform::Monitor>& monitors,
                                            const platform::Position& point);

}  // namespace lomis
