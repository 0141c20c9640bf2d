#pragma once
// RFC 3339 date-times with an offset, as release manifests carry them
// ("2024-05-01T12:00:00Z", "2024-05-01t14:00:00.5+02:00").

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lomis {

// Local date and time as written, and the offset of that local time from UTC.
struct DateTime {
  int year = 1970;   // 0 to 9999
  int month = 1;     // 1 to 12
  int day = 1;       // 1 to the length of the month, leap years counted
  int hour = 0;      // 0 to 23
  int minute = 0;    // 0 to 59
  int second = 0;    // 0 to 60; 60 only for a leap second (see parse_rfc3339)
  uint32_t nanosecond = 0;
  int offset_minutes = 0;  // local time minus UTC; "Z" and "-00:00" are 0

  bool operator==(const DateTime&) const = default;
};

// Accepts "T"/"t" between date and time and "Z"/"z" for UTC, fractional
// seconds of any length (digits past the ninth are dropped, not rounded) and
// offsets from -23:59 to +23:59. Second 60 is a leap second and is accepted
// only where one can fall: in the last minute of a UTC day (23:59 once the
// offset is taken away). Nothing may precede or follow the date-time.
Result<DateTime> parse_rfc3339(std::string_view text);

// Canonical form: "T", "Z" for offset 0, the fraction only when non-zero and
// without trailing zeros.
std::string format_rfc3339(const DateTime& time);

// Seconds since 1970-01-01T00:00:00Z, without leap seconds: a leap second
// counts as the first second of the next day.
int64_t unix_seconds(const DateTime& time);

}  // namespace lomis
