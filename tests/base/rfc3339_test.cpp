/*
 * Pins parse_rfc3339, format_rfc3339 and unix_seconds. It fixes which texts become which DateTime
 * fields, the canonical text written back, the exact error for each malformed text, and the
 * seconds counted from 1970-01-01T00:00:00Z. The canonical form uses uppercase T and Z and writes
 * a zero offset as Z. It drops trailing zeros of the fraction and omits the fraction when it is
 * zero. Second 60 is accepted only when the time, moved to UTC, is 23:59.
 */
#include "base/rfc3339.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lomis {
namespace {

TEST(Rfc3339, ParsesValidDateTimesAndWritesTheirCanonicalForm) {
  struct Case {
    std::string text;
    // The expected fields are, in order: year, month, day, hour, minute, second, nanoseconds, and
    // offset in minutes east of UTC. "+02:00" gives 120 and "-05:30" gives -330.
    DateTime expected;
    std::string canonical;
  };
  // ".120" is 120,000,000 ns and is written back as ".12". "-00:00" and "+00:00" both read as
  // offset 0 and are written as Z. "18:59:60-05:00" and "00:59:60+01:00" are both 23:59:60 UTC, so
  // they are accepted as leap seconds.
  const std::vector<Case> cases = {
      {"2024-05-01T12:00:00Z", {2024, 5, 1, 12, 0, 0, 0, 0}, "2024-05-01T12:00:00Z"},
      {"2024-05-01t12:00:00z", {2024, 5, 1, 12, 0, 0, 0, 0}, "2024-05-01T12:00:00Z"},
      {"2024-05-01T14:00:00+02:00", {2024, 5, 1, 14, 0, 0, 0, 120}, "2024-05-01T14:00:00+02:00"},
      {"2024-05-01T06:29:59-05:30", {2024, 5, 1, 6, 29, 59, 0, -330}, "2024-05-01T06:29:59-05:30"},
      {"2024-05-01T12:00:00-00:00", {2024, 5, 1, 12, 0, 0, 0, 0}, "2024-05-01T12:00:00Z"},
      {"2024-05-01T12:00:00+00:00", {2024, 5, 1, 12, 0, 0, 0, 0}, "2024-05-01T12:00:00Z"},
      {"2024-05-01T12:00:00.5Z", {2024, 5, 1, 12, 0, 0, 500'000'000, 0}, "2024-05-01T12:00:00.5Z"},
      {"2024-05-01T12:00:00.120Z", {2024, 5, 1, 12, 0, 0, 120'000'000, 0}, "2024-05-01T12:00:00.12Z"},
      {"2024-05-01T12:00:00.000000001Z", {2024, 5, 1, 12, 0, 0, 1, 0}, "2024-05-01T12:00:00.000000001Z"},
      {"2024-05-01T12:00:00.000Z", {2024, 5, 1, 12, 0, 0, 0, 0}, "2024-05-01T12:00:00Z"},
      // digits past the ninth are dropped, never rounded up into the next second
      {"2024-05-01T12:00:00.9999999999999Z", {2024, 5, 1, 12, 0, 0, 999'999'999, 0},
       "2024-05-01T12:00:00.999999999Z"},
      {"2024-02-29T00:00:00Z", {2024, 2, 29, 0, 0, 0, 0, 0}, "2024-02-29T00:00:00Z"},
      {"2000-02-29T00:00:00Z", {2000, 2, 29, 0, 0, 0, 0, 0}, "2000-02-29T00:00:00Z"},
      {"0000-01-01T00:00:00Z", {0, 1, 1, 0, 0, 0, 0, 0}, "0000-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59.999999999+23:59", {9999, 12, 31, 23, 59, 59, 999'999'999, 1439},
       "9999-12-31T23:59:59.999999999+23:59"},
      // leap seconds, in UTC and in local times whose UTC minute is 23:59
      {"2016-12-31T23:59:60Z", {2016, 12, 31, 23, 59, 60, 0, 0}, "2016-12-31T23:59:60Z"},
      {"2016-12-31T18:59:60.25-05:00", {2016, 12, 31, 18, 59, 60, 250'000'000, -300},
       "2016-12-31T18:59:60.25-05:00"},
      {"2017-01-01T00:59:60+01:00", {2017, 1, 1, 0, 59, 60, 0, 60}, "2017-01-01T00:59:60+01:00"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_rfc3339(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(*parsed, c.expected) << c.text;
    EXPECT_EQ(format_rfc3339(*parsed), c.canonical) << c.text;
    // Parsing the canonical text must give the same value again, so formatting drops nothing the
    // parser keeps.
    EXPECT_EQ(parse_rfc3339(c.canonical), parsed) << c.canonical;
  }
}

TEST(Rfc3339, RejectsMalformedTextWithAClearReason) {
  struct Case {
    std::string text;
    std::string error;
  };
  // "1900-02-29" fails because 1900 is divisible by 100 but not by 400, while 2000-02-29 parses.
  // "23:59:60+01:00" is 22:59 UTC, so it is refused as a leap second. The fullwidth digit is
  // reported as one whole character, while control characters such as '\n' appear as "\x0A".
  const std::vector<Case> cases = {
      {"", "unexpected end of input while parsing the year"},
      {"24-05-01T12:00:00Z", "unexpected character '-' while parsing the year"},
      {"２024-05-01T12:00:00Z", "unexpected character '２' while parsing the year"},
      {"2024", "unexpected end of input, expected '-' after the year"},
      {"2024/05/01T12:00:00Z", "expected '-' after the year but found '/'"},
      {"2024-5-01T12:00:00Z", "unexpected character '-' while parsing the month"},
      {"2024-00-01T12:00:00Z", "month 00 is out of range (01-12)"},
      {"2024-13-01T12:00:00Z", "month 13 is out of range (01-12)"},
      {"2024-05-00T12:00:00Z", "day 00 is out of range for 2024-05"},
      {"2024-04-31T12:00:00Z", "day 31 is out of range for 2024-04"},
      {"2023-02-29T12:00:00Z", "day 29 is out of range for 2023-02"},
      {"1900-02-29T12:00:00Z", "day 29 is out of range for 1900-02"},
      {"2024-05-01", "unexpected end of input, expected 'T' between date and time"},
      {"2024-05-01 12:00:00Z", "expected 'T' between date and time but found ' '"},
      {"2024-05-01T24:00:00Z", "hour 24 is out of range (00-23)"},
      {"2024-05-01T12:60:00Z", "minute 60 is out of range (00-59)"},
      {"2024-05-01T12:00Z", "expected ':' after the minute but found 'Z'"},
      {"2024-05-01T12:00:61Z", "second 61 is out of range (00-60)"},
      {"2024-05-01T12:00:60Z", "second 60 is only valid as a leap second at 23:59 UTC"},
      {"2016-12-31T23:59:60+01:00", "second 60 is only valid as a leap second at 23:59 UTC"},
      {"2024-05-01T12:00:00", "missing time zone offset (Z or +hh:mm)"},
      {"2024-05-01T12:00:00 Z", "expected a time zone offset (Z or +hh:mm) but found ' '"},
      {"2024-05-01T12:00:00.Z", "expected digits after the decimal point"},
      {"2024-05-01T12:00:00.", "expected digits after the decimal point"},
      {"2024-05-01T12:00:00+2:00", "unexpected character ':' while parsing the offset hour"},
      {"2024-05-01T12:00:00+0200", "expected ':' in the time zone offset but found '0'"},
      {"2024-05-01T12:00:00+02", "unexpected end of input, expected ':' in the time zone offset"},
      {"2024-05-01T12:00:00+24:00", "offset hour 24 is out of range (00-23)"},
      {"2024-05-01T12:00:00+02:60", "offset minute 60 is out of range (00-59)"},
      {"2024-05-01T12:00:00Zjunk", "unexpected character 'j' after the time zone offset"},
      {"2024-05-01T12:00:00Z\n", "unexpected character '\\x0A' after the time zone offset"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_rfc3339(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    // The whole message is compared, so a changed wording fails here.
    EXPECT_EQ(parsed.error().message, c.error) << c.text;
  }
}

TEST(Rfc3339, UnixSecondsCountFromTheEpochInUtc) {
  struct Case {
    std::string text;
    int64_t seconds;
  };
  // Offsets are subtracted: 14:00+02:00 and 06:30-05:30 are both 12:00 UTC, or 1714564800. The
  // fraction is truncated, so .999999999 stays in the same second. Year 0 lies 719,528 days before
  // the epoch, and 719,528 × 86,400 gives 62,167,219,200 seconds. 9999-12-31T23:59:59Z is one
  // second before the value for the start of year 10000.
  const std::vector<Case> cases = {
      {"1970-01-01T00:00:00Z", 0},
      {"1969-12-31T23:59:59Z", -1},
      {"2024-05-01T12:00:00Z", 1714564800},
      {"2024-05-01T14:00:00+02:00", 1714564800},
      {"2024-05-01T06:30:00-05:30", 1714564800},
      {"2024-05-01T12:00:00.999999999Z", 1714564800},
      {"2016-12-31T23:59:60Z", 1483228800},  // the leap second shares the next day's first second
      {"2017-01-01T00:00:00Z", 1483228800},
      {"0000-01-01T00:00:00Z", -62167219200},
      {"9999-12-31T23:59:59Z", 253402300799},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_rfc3339(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(unix_seconds(*parsed), c.seconds) << c.text;
  }
}

}  // namespace
}  // namespace lomis
