/*
 * Pins down glob matching. The whole text must match the pattern. '*' and '?' cross '/', and '?'
 * consumes one UTF-8 character. Classes support ranges and negation by '!' or '^', and a backslash
 * takes the next character literally. GlobPattern::compile reports an invalid pattern with a
 * message, and glob_match answers false for such a pattern. A compiled pattern can be reused for
 * many texts. The last test bounds run time for patterns whose naive backtracking would explode.
 */
#include "base/glob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace lomis {
namespace {

TEST(Glob, MatchesWholeTexts) {
  // One row: a pattern, a text, and whether the whole text must match.
  struct Case {
    std::string pattern;
    std::string text;
    bool matches;
  };
  // Matching is anchored at both ends, so "*.example.com" fails on "a.example.com.evil.test" and
  // on the bare "example.com". A lone byte that is not valid UTF-8, such as "\xff", still counts
  // as one character for '?', while the pattern byte "\xc3" cannot match only the lead byte of
  // "é". Inside a class, ']' right after '[' or "[!" is a member, not the closer, and '-' at
  // either end is a literal.
  const std::vector<Case> cases = {
      // the opener's URL scopes
      {"https://*", "https://example.com/a/b?c=d#e", true},
      {"https://*", "http://example.com", false},
      {"http://*", "https://example.com", false},
      {"https://*", "xhttps://example.com", false},
      {"mailto:*", "mailto:", true},
      {"mailto:*", "MAILTO:someone@example.com", false},
      {"tel:*", "tel:+4912345", true},
      {"*.example.com", "a.b.example.com", true},
      {"*.example.com", "example.com", false},
      {"*.example.com", "a.example.com.evil.test", false},
      // window labels
      {"*", "", true},
      {"*", "main", true},
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "Main", false},
      {"window-*", "window-12", true},
      {"window-[0-9]*", "window-x", false},
      {"", "", true},
      {"", "a", false},
      // "*" and "?" cross "/"
      {"a*b", "a/x/b", true},
      {"a*b", "a/x/bc", false},
      {"a?c", "a/c", true},
      {"?", "", false},
      {"??", "a", false},
      {"a**b", "ab", true},
      {"*a*", "bbb", false},
      {"*ab", "aab", true},
      // one character is one UTF-8 character
      {"a?c", "aéc", true},
      {"a??c", "aéc", false},
      {"[é]", "é", true},
      {"[a-ö]", "ä", true},
      {"[!a]x", "éx", true},
      {"\xff", "\xff", true},
      {"?", "\xff", true},
      {"\xc3", "é", false},
      // classes
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[a-z]", "m", true},
      {"[a-z]", "M", false},
      {"[a-cx-z]", "y", true},
      {"[!a]", "b", true},
      {"[!a]", "a", false},
      {"[^a]", "a", false},
      {"[!a]", "", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "a", true},
      {"[a-]", "-", true},
      {"[-a]", "-", true},
      {"[a-]", "b", false},
      {"[*?]", "*", true},
      {"[*?]", "a", false},
      // backslash takes the next character as it is
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"\\?", "?", true},
      {"\\[a]", "[a]", true},
      {"a\\\\b", "a\\b", true},
      {"[\\]]", "]", true},
      {"[\\!a]", "!", true},
  };
  // EXPECT_EQ lets every row report on its own, printing the pattern and text, so one bad row does
  // not hide the others.
  for (const auto& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << "pattern \"" << c.pattern << "\", text \"" << c.text << '"';
  }
}

TEST(Glob, InvalidPatternsAreRejectedAndMatchNothing) {
  struct Case {
    std::string pattern;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"[abc", "unclosed '[' at offset 0 in glob pattern"},
      {"https://[", "unclosed '[' at offset 8 in glob pattern"},
      {"[]", "unclosed '[' at offset 0 in glob pattern"},
      {"[!]", "unclosed '[' at offset 0 in glob pattern"},
      {"[a\\", "unclosed '[' at offset 0 in glob pattern"},
      {"[a-\\", "unclosed '[' at offset 0 in glob pattern"},
      {"abc\\", "glob pattern ends with a lone '\\'"},
      {"[z-a]", "invalid range 'z-a' in glob pattern"},
  };
  for (const auto& c : cases) {
    const auto compiled = GlobPattern::compile(c.pattern);
    ASSERT_FALSE(compiled.has_value()) << c.pattern;
    EXPECT_EQ(compiled.error().message, c.error) << c.pattern;
    // An invalid pattern matches nothing, not even its own text, which a literal reading would
    // match.
    EXPECT_FALSE(glob_match(c.pattern, c.pattern)) << c.pattern;
  }
}

TEST(Glob, CompiledPatternIsReusable) {
  const auto compiled = GlobPattern::compile("https://*.example.com/*");
  ASSERT_TRUE(compiled.has_value()) << compiled.error().message;
  EXPECT_TRUE(compiled->matches("https://www.example.com/"));
  EXPECT_TRUE(compiled->matches("https://a.b.example.com/x/y"));
  EXPECT_FALSE(compiled->matches("https://example.com/"));
}

TEST(Glob, ManyStarsAgainstALongTextStayFast) {
  const std::string pattern = "a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
  // Many stars against 200,000 'a's: naive backtracking would try a number of splits that grows
  // like a power of the text length.
  const std::string text(200'000, 'a');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(glob_match(pattern, text));
  EXPECT_TRUE(glob_match(pattern, text + "b"));
  // Needs three characters that are not 'a', but the text has only "bb", so the answer is false
  // after the scan.
  EXPECT_FALSE(glob_match("*[!a]*[!a]*[!a]*", text + "bb"));
  // Backtracking per star would not finish in the lifetime of this machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace lomis
