/*
 * Converts platform geometry and monitor records into ordered JSON for the page, cleaning the
 * doubles first. Window and monitor positions and sizes become whole, clamped integers. Pointer
 * positions keep their fraction but turn non-finite values into 0. monitor_at picks the first
 * listed monitor whose area contains a point.
 */
#include "bridge/window_records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace lomis {

namespace {

// The toolkit's numbers are doubles; NaN or an absurd value must not become undefined
// behaviour in a cast.
int64_t whole(double value) {
  if (!std::isfinite(value)) return 0;
  // Clamping to plus or minus 1e15 keeps llround inside int64 range; e.g. 2.5 rounds away from
  // zero to 3, and 1e300 becomes 1000000000000000.
  constexpr double kLimit = 1e15;
  return static_cast<int64_t>(std::llround(std::clamp(value, -kLimit, kLimit)));
}

uint64_t whole_unsigned(double value) {
  int64_t rounded = whole(value);
  // Sizes are never negative here, so a negative rounded value becomes 0; e.g. -3.4 gives 0.
  return rounded < 0 ? 0 : static_cast<uint64_t>(rounded);
}

}  // namespace

OrderedJson whole_position_json(const platform::Position& position) {
  return OrderedJson{{"x", whole(position.x)}, {"y", whole(position.y)}};
}

OrderedJson pointer_position_json(const platform::Position& position) {
  auto finite = [](double value) { return std::isfinite(value) ? value : 0.0; };
  return OrderedJson{{"x", finite(position.x)}, {"y", finite(position.y)}};
}

OrderedJson size_json(const platform::Size& size) {
  return OrderedJson{{"width", whole_unsigned(size.width)}, {"height", whole_unsigned(size.height)}};
}

OrderedJson monitor_json(const platform::Monitor& monitor) {
  OrderedJson record;
  record["name"] = monitor.name ? OrderedJson(*monitor.name) : OrderedJson(nullptr);
  record["size"] = size_json(monitor.size);
  record["position"] = whole_position_json(monitor.position);
  record["workArea"] = OrderedJson{{"position", whole_position_json(monitor.work_area_position)},
                                   {"size", size_json(monitor.work_area_size)}};
  record["scaleFactor"] = std::isfinite(monitor.scale_factor) ? monitor.scale_factor : 1.0;
  return record;
}

std::optional<platform::Monitor> monitor_at(const std::vector<platform::Monitor>& monitors,
                                            const platform::Position& point) {
  for (const platform::Monitor& monitor : monitors) {
    // Intervals are half-open, so a point on the right or bottom edge belongs to the neighbouring
    // monitor; e.g. width 1920 at x 0 holds x from 0 up to, not including, 1920.
    bool inside_x = point.x >= monitor.position.x && point.x < monitor.position.x + monitor.size.width;
    bool inside_y = point.y >= monitor.position.y && point.y < monitor.position.y + monitor.size.height;
    if (inside_x && inside_y) return monitor;
  }
  return std::nullopt;
}

}  // namespace lomis
