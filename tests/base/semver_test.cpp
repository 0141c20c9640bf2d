/*
 * Pins SemVer::parse, compare_versions and the ordering and equality operators. Release numbers
 * compare numerically up to the 64-bit unsigned maximum, and pre-release identifiers follow semver
 * precedence. Build metadata also orders and distinguishes versions here, after everything else.
 * Chains of ascending versions check every pair in both directions, and parse errors are checked
 * by exact message. A timing test bounds parsing and comparison on megabyte inputs.
 */
#include "base/semver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace lomis {
namespace {

SemVer version(const std::string& text) {
  auto parsed = SemVer::parse(text);
  // A parse failure is recorded without stopping the test, and SemVer{} is returned instead so the
  // remaining checks still run.
  EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : parsed.error().message);
  return parsed.value_or(SemVer{});
}

// Each chain is strictly increasing; every pair is checked both ways, so a
// rule that breaks transitivity or symmetry shows up too.
const std::vector<std::vector<std::string>> kAscendingChains = {
    // numeric, not textual, order of the release numbers
    {"0.0.0", "0.0.1", "0.1.0", "0.1.1", "1.0.0", "1.2.3", "1.10.0", "2.0.0", "10.0.0"},
    {"18446744073709551614.0.0", "18446744073709551615.0.0"},
    // pre-release precedence
    {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
     "1.0.0-rc.1", "1.0.0"},
    {"1.0.0-0", "1.0.0-2", "1.0.0-10", "1.0.0-99999999999999999999", "1.0.0-100000000000000000000", "1.0.0--",
     "1.0.0-0a", "1.0.0-A", "1.0.0-a", "1.0.0-a.0", "1.0.0-a-b"},
    // build metadata, after everything else
    {"1.0.0", "1.0.0+1", "1.0.0+01", "1.0.0+001", "1.0.0+2", "1.0.0+a"},
    {"1.0.0+9", "1.0.0+10", "1.0.0+99999999999999999999999", "1.0.0+100000000000000000000000",
     "1.0.0+000100000000000000000000000", "1.0.0+0a"},
    {"1.0.0+A", "1.0.0+Z", "1.0.0+a", "1.0.0+a.0", "1.0.0+a.0.0", "1.0.0+a.1", "1.0.0+a.b", "1.0.0+b"},
    {"1.0.0-alpha", "1.0.0-alpha+1", "1.0.0-alpha+2", "1.0.0-alpha.0", "1.0.0-rc.1+zzz", "1.0.0", "1.0.0+0"},
    // the update decisions a release manifest leads to
    {"1.3.9", "1.4.0-beta.2", "1.4.0", "1.4.0+5", "1.4.0+6", "1.4.1-0"},
};

// From the chains: numeric pre-release identifiers compare by value even beyond 64 bits
// ("99999999999999999999" < "100000000000000000000") and sort before alphanumeric ones, which
// compare in ASCII order ("A" < "a"). When the shared identifiers are equal, the longer list is
// higher. A version with build metadata follows the same version without it. Numeric build
// identifiers compare by value, and at equal value more leading zeros sort later ("+1" < "+01" <
// "+001"). Pre-release decides before build metadata, so "-alpha+2" < "-alpha.0".
TEST(SemVerOrder, ChainsAreStrictlyAscending) {
  for (const auto& chain : kAscendingChains) {
    for (size_t i = 0; i < chain.size(); ++i) {
      const SemVer lower = version(chain[i]);
      // A version must compare equal to itself, which a rule that breaks reflexivity would fail.
      EXPECT_EQ(compare_versions(lower, lower), std::strong_ordering::equal) << chain[i];
      for (size_t j = i + 1; j < chain.size(); ++j) {
        const SemVer higher = version(chain[j]);
        EXPECT_EQ(compare_versions(lower, higher), std::strong_ordering::less) << chain[i] << " < " << chain[j];
        EXPECT_EQ(compare_versions(higher, lower), std::strong_ordering::greater) << chain[j] << " > " << chain[i];
        // operator< and operator== must agree with compare_versions for every pair.
        EXPECT_TRUE(lower < higher) << chain[i] << " < " << chain[j];
        EXPECT_FALSE(lower == higher) << chain[i] << " == " << chain[j];
      }
    }
  }
}

TEST(SemVerOrder, EqualityIsSameVersionIncludingBuildMetadata) {
  EXPECT_EQ(version("1.4.0"), version("1.4.0"));
  EXPECT_EQ(version("1.4.0-rc.1+exp.sha.5114f85"), version("1.4.0-rc.1+exp.sha.5114f85"));
  // What "allow downgrades" tells apart from the current version.
  EXPECT_NE(version("1.4.0"), version("1.4.0+0"));
  // "+5" and "+05" have equal value but differ, in line with the leading-zero ordering in the
  // chains.
  EXPECT_NE(version("1.4.0+5"), version("1.4.0+05"));
  EXPECT_NE(version("1.4.0"), version("1.3.9"));
}

TEST(SemVerParse, ReadsEveryFieldAndWritesTheSameTextBack) {
  // "01a" and "007" are accepted: only purely numeric pre-release identifiers refuse leading
  // zeros, and build metadata allows them.
  const auto parsed = SemVer::parse("1.22.333-rc.01a.7+build.007.x-y");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
  EXPECT_EQ(parsed->major, 1u);
  EXPECT_EQ(parsed->minor, 22u);
  EXPECT_EQ(parsed->patch, 333u);
  EXPECT_EQ(parsed->pre, (std::vector<std::string>{"rc", "01a", "7"}));
  EXPECT_EQ(parsed->build, (std::vector<std::string>{"build", "007", "x-y"}));

  // 18446744073709551615 is 2^64 − 1, the largest number a release field holds.
  const auto largest = SemVer::parse("18446744073709551615.0.18446744073709551615");
  ASSERT_TRUE(largest.has_value()) << largest.error().message;
  EXPECT_EQ(largest->major, 18446744073709551615u);
  EXPECT_EQ(largest->patch, 18446744073709551615u);

  // to_string must give back the exact text, including leading zeros in build metadata and a
  // 23-digit numeric pre-release that does not fit in 64 bits.
  for (const std::string text : {"0.0.0", "1.2.3", "1.2.3-0", "1.2.3--", "1.2.3-0-0.a", "1.2.3+0001",
                                 "1.2.3+-", "1.2.3-x.7.z.92+exp.sha.5114f85", "1.0.0-99999999999999999999999"}) {
    const auto round_trip = SemVer::parse(text);
    ASSERT_TRUE(round_trip.has_value()) << text << ": " << round_trip.error().message;
    EXPECT_EQ(round_trip->to_string(), text);
  }
}

TEST(SemVerParse, RejectsMalformedTextWithAPreciseReason) {
  struct Case {
    std::string text;
    std::string error;
  };
  // "18446744073709551616" is 2^64, one past the largest field value. "1.2.3-+b" has an empty
  // pre-release before the '+'. 'é' is reported as a whole character, while the lone byte 0xFF,
  // which starts no valid UTF-8 character, is shown as "\xFF".
  const std::vector<Case> cases = {
      {"", "unexpected end of input while parsing major version number"},
      {"1", "unexpected end of input after major version number"},
      {"1.", "unexpected end of input while parsing minor version number"},
      {"1.2", "unexpected end of input after minor version number"},
      {"1.2.", "unexpected end of input while parsing patch version number"},
      {"v1.2.3", "unexpected character 'v' while parsing major version number"},
      {" 1.2.3", "unexpected character ' ' while parsing major version number"},
      {"1.x.3", "unexpected character 'x' while parsing minor version number"},
      {"1.2.x", "unexpected character 'x' while parsing patch version number"},
      {"1,2.3", "unexpected character ',' after major version number"},
      {"1.2.3.4", "unexpected character '.' after patch version number"},
      {"1.2.3 ", "unexpected character ' ' after patch version number"},
      {"01.2.3", "invalid leading zero while parsing major version number"},
      {"1.02.3", "invalid leading zero while parsing minor version number"},
      {"1.2.00", "invalid leading zero while parsing patch version number"},
      {"18446744073709551616.0.0", "value out of range while parsing major version number"},
      {"1.99999999999999999999999.0", "value out of range while parsing minor version number"},
      {"1.2.3-", "empty identifier segment in pre-release identifier"},
      {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
      {"1.2.3-a.", "empty identifier segment in pre-release identifier"},
      {"1.2.3-+b", "empty identifier segment in pre-release identifier"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.2.3-a.00", "invalid leading zero in pre-release identifier"},
      {"1.2.3-a_b", "unexpected character '_' in pre-release identifier"},
      {"1.2.3-é", "unexpected character 'é' in pre-release identifier"},
      {"1.2.3-a\n", "unexpected character '\\x0A' in pre-release identifier"},
      {std::string("1.2.3-a\xff", 8), "unexpected character '\\xFF' in pre-release identifier"},
      {"1.2.3+", "empty identifier segment in build metadata"},
      {"1.2.3+a..b", "empty identifier segment in build metadata"},
      {"1.2.3-a+", "empty identifier segment in build metadata"},
      {"1.2.3+a+b", "unexpected character '+' in build metadata"},
      {"1.2.3+a/b", "unexpected character '/' in build metadata"},
  };
  for (const Case& c : cases) {
    const auto parsed = SemVer::parse(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error().message, c.error) << c.text;
  }
}

TEST(SemVerParse, MegabyteInputsAreAnsweredPromptly) {
  const auto start = std::chrono::steady_clock::now();

  std::string many_identifiers = "1.0.0-a";
  // "a" plus 499,999 copies of ".a" gives 500,000 identifiers of two bytes each, about 1 MB; the
  // extra ".b" in one_more makes it the longer list, so it is higher.
  for (int i = 1; i < 500'000; ++i) many_identifiers += ".a";  // about 1 MB
  std::string one_more = many_identifiers + ".b";
  const SemVer many = version(many_identifiers);
  EXPECT_EQ(many.pre.size(), 500'000u);
  EXPECT_LT(many, version(one_more));

  const std::string huge_number(1'000'000, '9');
  const SemVer nines = version("1.0.0-" + huge_number);
  // A million nines is 10^1,000,000 − 1, one less than 1 followed by a million zeros, so numeric
  // identifiers must compare as digit strings, not as machine integers.
  const SemVer ten_to_the_million = version("1.0.0-1" + std::string(1'000'000, '0'));
  EXPECT_LT(nines, ten_to_the_million);
  // Same value in build metadata, and the extra leading zero sorts later.
  EXPECT_LT(version("1.0.0+" + huge_number), version("1.0.0+0" + huge_number));

  const auto bad = SemVer::parse("1.0.0-" + std::string(1'000'000, 'a') + "!");
  ASSERT_FALSE(bad.has_value());
  // The only bad character is the last of about a million, so the whole identifier has to be
  // scanned before the error appears.
  EXPECT_EQ(bad.error().message, "unexpected character '!' in pre-release identifier");

  // A parser or comparison that is quadratic in the length takes minutes here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace lomis
