/*
 * Parses Semantic Versioning text into SemVer, writes it back and orders versions. SemVer::parse
 * runs a one-shot Parser that moves a single position through the text. It reads three
 * dot-separated numbers, then optional pre-release identifiers after '-', then optional build
 * identifiers after '+'. Each failure gives a message naming the character and the part being
 * read. The comparison helpers rank digit strings by value without converting them, so identifiers
 * of any length compare. compare_versions chains them over the three numbers, then the pre-release
 * list, then the build list.
 */
#include "base/semver.h"

#include <algorithm>
#include <charconv>

#include "base/utf8.h"

namespace lomis {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_digits_only(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

enum class IdentifierKind { PreRelease, Build };

std::string kind_name(IdentifierKind kind) {
  return kind == IdentifierKind::PreRelease ? "pre-release identifier" : "build metadata";
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Each step consumes from pos_ and leaves it just past what it read, so the calls must run in
  // this order, and the first failure is returned as it is. Example: "1.2" fails in expect_dot
  // after the minor number with "unexpected end of input after minor version number".
  Result<SemVer> parse() {
    SemVer version;
    auto major = number("major version number");
    if (!major) return std::unexpected(major.error());
    if (auto dot = expect_dot("major version number"); !dot) return std::unexpected(dot.error());
    auto minor = number("minor version number");
    if (!minor) return std::unexpected(minor.error());
    if (auto dot = expect_dot("minor version number"); !dot) return std::unexpected(dot.error());
    auto patch = number("patch version number");
    if (!patch) return std::unexpected(patch.error());
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;

    if (at_end()) return version;
    if (text_[pos_] == '-') {
      ++pos_;
      auto pre = identifiers(IdentifierKind::PreRelease);
      if (!pre) return std::unexpected(pre.error());
      version.pre = std::move(*pre);
      if (at_end()) return version;
    } else if (text_[pos_] != '+') {
      // A '+' falls through to the build metadata below; anything else, such as the trailing space
      // in "1.2.3 ", is an error.
      return fail("unexpected character " + quoted_char_at(text_, pos_) + " after patch version number");
    }
    // Only '+' can be left here: identifiers() stops at nothing else.
    ++pos_;
    auto build = identifiers(IdentifierKind::Build);
    if (!build) return std::unexpected(build.error());
    version.build = std::move(*build);
    return version;
  }

 private:
  bool at_end() const { return pos_ == text_.size(); }

  // Reads the longest run of digits. "0" is accepted but "01" is not, and a value above
  // 18446744073709551615 makes from_chars report out of range.
  Result<uint64_t> number(const std::string& what) {
    if (at_end()) return fail("unexpected end of input while parsing " + what);
    if (!is_digit(text_[pos_])) {
      return fail("unexpected character " + quoted_char_at(text_, pos_) + " while parsing " + what);
    }
    const size_t start = pos_;
    while (!at_end() && is_digit(text_[pos_])) ++pos_;
    const std::string_view digits = text_.substr(start, pos_ - start);
    if (digits.size() > 1 && digits[0] == '0') return fail("invalid leading zero while parsing " + what);
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{}) return fail("value out of range while parsing " + what);
    return value;
  }

  Status expect_dot(const std::string& after) {
    if (at_end()) return fail("unexpected end of input after " + after);
    if (text_[pos_] != '.') {
      return fail("unexpected character " + quoted_char_at(text_, pos_) + " after " + after);
    }
    ++pos_;
    return {};
  }

  // Reads dot-separated identifiers up to the end of the text, or, for a
  // pre-release, up to the '+' that starts the build metadata.
  Result<std::vector<std::string>> identifiers(IdentifierKind kind) {
    std::vector<std::string> result;
    while (true) {
      const size_t start = pos_;
      while (!at_end() && is_identifier_char(text_[pos_])) ++pos_;
      // An empty segment is reported by the character found there when that character cannot end
      // an identifier, as '_' anywhere or '+' in build metadata. Otherwise it is reported as an
      // empty segment, as in "1.2.3-" at the end, "1.2.3-a..b" or "1.2.3-+b".
      if (pos_ == start && !at_end() && !ends_identifier(kind, text_[pos_])) {
        return fail("unexpected character " + quoted_char_at(text_, pos_) + " in " + kind_name(kind));
      }
      if (pos_ == start) return fail("empty identifier segment in " + kind_name(kind));
      const std::string_view identifier = text_.substr(start, pos_ - start);
      // Leading zeros would give one pre-release two spellings of equal
      // precedence; build metadata keeps them (they rank, see compare_versions).
      if (kind == IdentifierKind::PreRelease && identifier.size() > 1 && identifier[0] == '0' &&
          is_digits_only(identifier)) {
        return fail("invalid leading zero in " + kind_name(kind));
      }
      result.emplace_back(identifier);
      if (at_end()) return result;
      if (text_[pos_] == '.') {
        ++pos_;
        continue;
      }
      // In a pre-release, '+' ends the list with pos_ still on it, for parse() to step over.
      if (kind == IdentifierKind::PreRelease && text_[pos_] == '+') return result;
      return fail("unexpected character " + quoted_char_at(text_, pos_) + " in " + kind_name(kind));
    }
  }

  static bool ends_identifier(IdentifierKind kind, char c) {
    return c == '.' || (kind == IdentifierKind::PreRelease && c == '+');
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// Digit strings of any length, without converting them to a machine integer.
std::strong_ordering compare_digits(std::string_view a, std::string_view b) {
  // find_first_not_of gives npos for an all-zero string, and min turns that into size(), so the
  // stripped value is empty and "0" and "00" both strip to nothing.
  const std::string_view a_value = a.substr(std::min(a.find_first_not_of('0'), a.size()));
  const std::string_view b_value = b.substr(std::min(b.find_first_not_of('0'), b.size()));
  // A longer stripped value is larger; equal lengths compare digit by digit. Example: "10" against
  // "9" compares sizes 2 and 1 and is greater. "007" against "7" ties on value and then ranks
  // greater by its length, 3 against 1.
  if (a_value.size() != b_value.size()) return a_value.size() <=> b_value.size();
  if (const auto by_value = a_value.compare(b_value) <=> 0; by_value != 0) return by_value;
  // Same value: fewer leading zeros ranks lower.
  return a.size() <=> b.size();
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  const bool a_digits = is_digits_only(a);
  const bool b_digits = is_digits_only(b);
  if (a_digits && b_digits) return compare_digits(a, b);
  // A digits-only identifier ranks below one holding any letter or hyphen. Two alphanumeric ones
  // compare bytewise, so "Beta" ranks below "alpha".
  if (a_digits != b_digits) return a_digits ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifier_lists(const std::vector<std::string>& a,
                                              const std::vector<std::string>& b) {
  // Compares pairwise up to the shorter list's length; if all of those tie, the shorter list ranks
  // lower, so "alpha" precedes "alpha.1".
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (const auto order = compare_identifiers(a[i], b[i]); order != 0) return order;
  }
  return a.size() <=> b.size();
}

// An empty list gives an empty string; to_string checks for emptiness before adding the '-' or '+'
// in front.
std::string join(const std::vector<std::string>& identifiers) {
  std::string text;
  for (const std::string& identifier : identifiers) {
    if (!text.empty()) text += '.';
    text += identifier;
  }
  return text;
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) { return Parser(text).parse(); }

// Numbers print without leading zeros and parse() refused any, so an accepted text comes back
// unchanged.
std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) text += "-" + join(pre);
  if (!build.empty()) text += "+" + join(build);
  return text;
}

// Example of the resulting order: 1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta < 1.0.0 < 1.0.0+1 <
// 1.0.0+01 < 1.0.0+a.
std::strong_ordering compare_versions(const SemVer& a, const SemVer& b) {
  if (const auto order = a.major <=> b.major; order != 0) return order;
  if (const auto order = a.minor <=> b.minor; order != 0) return order;
  if (const auto order = a.patch <=> b.patch; order != 0) return order;
  // A release ranks above its own pre-releases.
  if (a.pre.empty() != b.pre.empty()) {
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // Here both pre-release lists are empty, which compares equal, or both are non-empty.
  if (const auto order = compare_identifier_lists(a.pre, b.pre); order != 0) return order;
  // An empty list is a prefix of every other, so no build metadata ranks lowest.
  return compare_identifier_lists(a.build, b.build);
}

}  // namespace lomis
