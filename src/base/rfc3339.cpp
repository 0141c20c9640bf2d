/*
 * Turns RFC 3339 date-time text into a DateTime, and a DateTime back into text or into seconds
 * since 1970-01-01 UTC. Parser walks the text once with a single position, reading and
 * range-checking each field in order, so the error returned is always about the leftmost problem.
 * A second of 60 is checked only after the offset is read, because its validity depends on the UTC
 * minute. format_rfc3339 drops trailing zeros of the fraction and writes Z for a zero offset.
 */
#include "base/rfc3339.h"

#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"

namespace lomis {
namespace {

constexpr int kMinutesPerDay = 24 * 60;
// 1439, the minute of 23:59 counted from midnight; the only UTC minute a leap second may fall in.
constexpr int kLastMinuteOfDay = 23 * 60 + 59;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must already be 1 to 12; parse checks it before calling. For example, 2024 gives 29 for
  // February, and 1900 gives 28 because it is divisible by 100 but not 400.
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Pads to at least two digits without cutting wider values, so an error reads "hour 24" or "month
// 00".
std::string two_digits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string out_of_range(const std::string& field, int value, const std::string& range) {
  return field + " " + two_digits(value) + " is out of range (" + range + ")";
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<DateTime> parse() {
    DateTime time;
    // Exactly four digits, so years 0000 to 9999; no further range check is made.
    if (auto s = field(4, "year", time.year); !s) return std::unexpected(s.error());
    if (auto s = separator("-", "'-' after the year"); !s) return std::unexpected(s.error());
    if (auto s = field(2, "month", time.month); !s) return std::unexpected(s.error());
    if (time.month < 1 || time.month > 12) return fail(out_of_range("month", time.month, "01-12"));
    if (auto s = separator("-", "'-' after the month"); !s) return std::unexpected(s.error());
    if (auto s = field(2, "day", time.day); !s) return std::unexpected(s.error());
    // The limit uses the year and month already read: "2023-02-29" fails with "day 29 is out of
    // range for 2023-02".
    if (time.day < 1 || time.day > days_in_month(time.year, time.month)) {
      return fail("day " + two_digits(time.day) + " is out of range for " + std::to_string(time.year) + "-" +
                  two_digits(time.month));
    }
    if (auto s = separator("Tt", "'T' between date and time"); !s) return std::unexpected(s.error());
    if (auto s = field(2, "hour", time.hour); !s) return std::unexpected(s.error());
    if (time.hour > 23) return fail(out_of_range("hour", time.hour, "00-23"));
    if (auto s = separator(":", "':' after the hour"); !s) return std::unexpected(s.error());
    if (auto s = field(2, "minute", time.minute); !s) return std::unexpected(s.error());
    if (time.minute > 59) return fail(out_of_range("minute", time.minute, "00-59"));
    if (auto s = separator(":", "':' after the minute"); !s) return std::unexpected(s.error());
    if (auto s = field(2, "second", time.second); !s) return std::unexpected(s.error());
    // 60 passes here and is checked against the offset further down.
    if (time.second > 60) return fail(out_of_range("second", time.second, "00-60"));
    if (auto s = fraction(time.nanosecond); !s) return std::unexpected(s.error());
    if (auto s = offset(time.offset_minutes); !s) return std::unexpected(s.error());
    if (pos_ != text_.size()) {
      return fail("unexpected character " + quoted_char_at(text_, pos_) + " after the time zone offset");
    }
    // Worked case: 00:59:60+01:00 gives local minute 59, minus 60 is -1; C++ % keeps the sign, so
    // adding a day and taking % again yields 1439 and the leap second is accepted. 23:59:60+01:00
    // gives 1379 and is refused.
    if (time.second == 60) {
      const int local_minute = time.hour * 60 + time.minute;
      const int utc_minute = ((local_minute - time.offset_minutes) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
      if (utc_minute != kLastMinuteOfDay) return fail("second 60 is only valid as a leap second at 23:59 UTC");
    }
    return time;
  }

 private:
  bool at_end() const { return pos_ == text_.size(); }

  // Reads exactly width digits, no more and no fewer; on failure value holds the digits read so
  // far.
  Status field(size_t width, const std::string& name, int& value) {
    value = 0;
    for (size_t i = 0; i < width; ++i) {
      if (at_end()) return fail("unexpected end of input while parsing the " + name);
      if (!is_digit(text_[pos_])) {
        return fail("unexpected character " + quoted_char_at(text_, pos_) + " while parsing the " + name);
      }
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    return {};
  }

  Status separator(std::string_view accepted, const std::string& expected) {
    if (at_end()) return fail("unexpected end of input, expected " + expected);
    if (accepted.find(text_[pos_]) == std::string_view::npos) {
      return fail("expected " + expected + " but found " + quoted_char_at(text_, pos_));
    }
    ++pos_;
    return {};
  }

  // The fraction is optional and is truncated, not rounded: ".5" adds 5 × 100000000 = 500000000
  // ns, and ".1234567899" yields 123456789.
  Status fraction(uint32_t& nanosecond) {
    nanosecond = 0;
    if (at_end() || text_[pos_] != '.') return {};
    ++pos_;
    if (at_end() || !is_digit(text_[pos_])) return fail("expected digits after the decimal point");
    uint32_t scale = 100'000'000;
    for (; !at_end() && is_digit(text_[pos_]); ++pos_) {
      nanosecond += static_cast<uint32_t>(text_[pos_] - '0') * scale;
      scale /= 10;  // past the ninth digit scale is 0: further digits are dropped
    }
    return {};
  }

  // The offset is required; "-00:00" and "+00:00" both give 0, the same as Z.
  Status offset(int& minutes) {
    minutes = 0;
    if (at_end()) return fail("missing time zone offset (Z or +hh:mm)");
    const char sign = text_[pos_];
    if (sign == 'Z' || sign == 'z') {
      ++pos_;
      return {};
    }
    if (sign != '+' && sign != '-') {
      return fail("expected a time zone offset (Z or +hh:mm) but found " + quoted_char_at(text_, pos_));
    }
    ++pos_;
    int hours = 0;
    int mins = 0;
    if (auto s = field(2, "offset hour", hours); !s) return s;
    if (hours > 23) return fail(out_of_range("offset hour", hours, "00-23"));
    if (auto s = separator(":", "':' in the time zone offset"); !s) return s;
    if (auto s = field(2, "offset minute", mins); !s) return s;
    if (mins > 59) return fail(out_of_range("offset minute", mins, "00-59"));
    minutes = (sign == '-' ? -1 : 1) * (hours * 60 + mins);
    return {};
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// Days from 1970-01-01 to the given proleptic Gregorian date.
int64_t days_from_civil(int64_t year, int month, int day) {
  // Counting from March puts the leap day at the end of the year. For 1970-01-01: year becomes
  // 1969, era 4, year_of_era 369, day_of_year 306, day_of_era 135080, and 4 × 146097 + 135080 −
  // 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) { return Parser(text).parse(); }

std::string format_rfc3339(const DateTime& time) {
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                time.minute, time.second);
  std::string result = text;
  if (time.nanosecond != 0) {
    // Nine zero-padded digits, then trailing zeros are removed: 500000000 becomes ".5". The loop
    // stops before the dot because nanosecond is not zero.
    std::snprintf(text, sizeof text, ".%09u", static_cast<unsigned>(time.nanosecond));
    std::string fraction = text;
    while (fraction.back() == '0') fraction.pop_back();
    result += fraction;
  }
  // Any zero offset, including a parsed "-00:00", is written as Z.
  if (time.offset_minutes == 0) return result + "Z";
  const int magnitude = std::abs(time.offset_minutes);
  std::snprintf(text, sizeof text, "%c%02d:%02d", time.offset_minutes < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return result + text;
}

int64_t unix_seconds(const DateTime& time) {
  const int64_t days = days_from_civil(time.year, time.month, time.day);
  // A second of 60 lands on the same count as second 0 of the next minute; 23:59:60Z equals the
  // following midnight.
  const int64_t local = days * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
  return local - int64_t{time.offset_minutes} * 60;
}

}  // namespace lomis
