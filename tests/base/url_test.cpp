#include "base/url.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "url_corpus.h"

namespace lomis {
namespace {

using namespace std::string_literals;

Result<Url> parse_with_base(std::string_view input, std::string_view base_text) {
  auto base = Url::parse(base_text);
  if (!base) return std::unexpected(base.error());
  return Url::parse(input, &*base);
}

struct PartsCase {
  std::string input;
  std::optional<std::string> base;
  std::string href, scheme, username, password, host;
  bool has_host;
  std::optional<uint16_t> port;
  std::string pathname;
  std::optional<std::string> query, fragment;
  bool opaque_path, special;
};

TEST(UrlTest, SplitsIntoParts) {
  const std::vector<PartsCase> cases = {
      {"HTTPS://User:Pa%20ss@Example.COM:8443/a/./b/../c?x=1#frag", std::nullopt,
       "https://User:Pa%20ss@example.com:8443/a/c?x=1#frag", "https", "User", "Pa%20ss", "example.com", true, 8443,
       "/a/c", "x=1", "frag", false, true},
      {"http://example.com:80", std::nullopt, "http://example.com/", "http", "", "", "example.com", true,
       std::nullopt, "/", std::nullopt, std::nullopt, false, true},
      {"http://x/?#", std::nullopt, "http://x/?#", "http", "", "", "x", true, std::nullopt, "/", "", "", false, true},
      {"lomis://open/doc?id=1", std::nullopt, "lomis://open/doc?id=1", "lomis", "", "", "open", true, std::nullopt,
       "/doc", "id=1", std::nullopt, false, false},
      {"lomis:open", std::nullopt, "lomis:open", "lomis", "", "", "", false, std::nullopt, "open", std::nullopt,
       std::nullopt, true, false},
      {"sc:/.//x", std::nullopt, "sc:/.//x", "sc", "", "", "", false, std::nullopt, "//x", std::nullopt,
       std::nullopt, false, false},
      {"sc:///x", std::nullopt, "sc:///x", "sc", "", "", "", true, std::nullopt, "/x", std::nullopt, std::nullopt,
       false, false},
      {"file://localhost/C|/x", std::nullopt, "file:///C:/x", "file", "", "", "", true, std::nullopt, "/C:/x",
       std::nullopt, std::nullopt, false, true},
      {"http://[::ffff:192.168.0.1]:0/", std::nullopt, "http://[::ffff:c0a8:1]:0/", "http", "", "",
       "[::ffff:c0a8:1]", true, 0, "/", std::nullopt, std::nullopt, false, true},
      {"../d?q#f", "http://u:p@h:81/a/b/c?x#y", "http://u:p@h:81/a/d?q#f", "http", "u", "p", "h", true, 81,
       "/a/d", "q", "f", false, true},
      {"", "http://h/a?x#y", "http://h/a?x", "http", "", "", "h", true, std::nullopt, "/a", "x", std::nullopt,
       false, true},
      {"#only", "mailto:a@b.c?subject=x", "mailto:a@b.c?subject=x#only", "mailto", "", "", "", false,
       std::nullopt, "a@b.c", "subject=x", "only", true, false},
  };
  for (const PartsCase& expected : cases) {
    SCOPED_TRACE(expected.input);
    const auto url = expected.base ? parse_with_base(expected.input, *expected.base) : Url::parse(expected.input);
    ASSERT_TRUE(url) << url.error().message;
    EXPECT_EQ(url->href(), expected.href);
    EXPECT_EQ(url->scheme(), expected.scheme);
    EXPECT_EQ(url->username(), expected.username);
    EXPECT_EQ(url->password(), expected.password);
    EXPECT_EQ(url->host(), expected.host);
    EXPECT_EQ(url->has_host(), expected.has_host);
    EXPECT_EQ(url->port(), expected.port);
    EXPECT_EQ(url->pathname(), expected.pathname);
    EXPECT_EQ(url->query(), expected.query);
    EXPECT_EQ(url->fragment(), expected.fragment);
    EXPECT_EQ(url->has_opaque_path(), expected.opaque_path);
    EXPECT_EQ(url->is_special(), expected.special);
  }
}

TEST(UrlTest, SerializesOrigins) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://app.lomis.example/", "https://app.lomis.example"},
      {"https://app.lomis.example:443/x", "https://app.lomis.example"},
      {"http://user:pw@Example.com:8080/p?q#f", "http://example.com:8080"},
      {"ws://[::1]:9000/", "ws://[::1]:9000"},
      {"ftp://x/", "ftp://x"},
      {"blob:https://a.example:8443/uuid", "https://a.example:8443"},
      {"blob:file:///x", "null"},
      {"blob:not a url", "null"},
      {"file:///etc/passwd", "null"},
      {"shell://localhost/", "null"},
      {"data:text/html,hi", "null"},
      {"lomis://open/x", "null"},
  };
  for (const auto& [input, origin] : cases) {
    const auto url = Url::parse(input);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->origin().serialize(), origin) << input;
    EXPECT_EQ(url->origin().opaque, origin == "null") << input;
  }
}

TEST(UrlTest, ComparesOrigins) {
  const auto origin_of = [](std::string_view input) { return Url::parse(input).value().origin(); };
  const UrlOrigin app = origin_of("https://app.lomis.example/");
  EXPECT_TRUE(app.same_origin(origin_of("https://APP.lomis.example:443/deep/page?x#y")));
  EXPECT_TRUE(app.same_origin(origin_of("blob:https://app.lomis.example/uuid")));
  EXPECT_FALSE(app.same_origin(origin_of("http://app.lomis.example/")));
  EXPECT_FALSE(app.same_origin(origin_of("https://app.lomis.example:444/")));
  EXPECT_FALSE(app.same_origin(origin_of("https://evil.example/?https://app.lomis.example/")));
  EXPECT_FALSE(app.same_origin(origin_of("https://app.lomis.example.evil.example/")));
  EXPECT_FALSE(app.same_origin(origin_of("https://app.lomis.example@evil.example/")));
  // An opaque origin is not even the same as itself.
  const UrlOrigin opaque = origin_of("data:text/html,x");
  EXPECT_FALSE(opaque.same_origin(opaque));
  EXPECT_FALSE(app.same_origin(opaque));
}

TEST(UrlTest, ReportsWhyParsingFailed) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "invalid URL: relative URL without a base"},
      {"/just/a/path", "invalid URL: relative URL without a base"},
      {"http://x:65536/", "invalid URL: invalid port number"},
      {"http://x:8a/", "invalid URL: invalid port number"},
      {"http://", "invalid URL: missing host"},
      {"http://:80/", "invalid URL: missing host"},
      {"http://user@/", "invalid URL: credentials without a host"},
      {"http://a b/", "invalid URL: invalid host"},
      {"http://a%00b/", "invalid URL: invalid host"},
      {"sc://a^b/", "invalid URL: invalid host"},
      {"http://[::1/", "invalid URL: invalid IPv6 address"},
      {"http://[1::2::3]/", "invalid URL: invalid IPv6 address"},
      {"http://256.0.0.1/", "invalid URL: invalid IPv4 address"},
      {"http://example.09/", "invalid URL: invalid IPv4 address"},
      {"http://xn--a.com/", "invalid URL: invalid international domain name"},
      {"http://%ff/", "invalid URL: invalid international domain name"},
      {"http://\xc2\xad/", "invalid URL: empty host"},
  };
  for (const auto& [input, message] : cases) {
    const auto url = Url::parse(input);
    ASSERT_FALSE(url) << input << " parsed as " << url->href();
    EXPECT_EQ(url.error().message, message) << input;
  }
}

// Where Node's URL class departs from the URL Standard, this parser keeps to
// the Standard; the comparison with Node leaves these inputs out.
TEST(UrlTest, KeepsToTheStandardWhereNodeDoesNot) {
  for (const char* reference : {"g", "?q", "/g", "//h/g", ""}) {
    const auto url = parse_with_base(reference, "data:text/plain,x");
    ASSERT_FALSE(url) << reference << " parsed as " << url->href();
    EXPECT_EQ(url.error().message, "invalid URL: relative URL against a base URL with an opaque path");
  }
  EXPECT_EQ(parse_with_base("#f", "data:text/plain,x")->href(), "data:text/plain,x#f");
  EXPECT_EQ(Url::parse("file:///u:p/..")->href(), "file:///");
  EXPECT_EQ(Url::parse("file:///c:/..")->href(), "file:///c:/");
}

TEST(UrlTest, ReadsBrokenUtf8AsReplacementCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://x/\xff", "http://x/%EF%BF%BD"},
      {"http://x/a\xc3", "http://x/a%EF%BF%BD"},
      {"http://x/\xc0\xaf", "http://x/%EF%BF%BD%EF%BF%BD"},
      {"http://x/\xed\xa0\x80", "http://x/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"http://x/\xe2\x82?q", "http://x/%EF%BF%BD?q"},
      {"http://x/?\xf0\x9f\x92", "http://x/?%EF%BF%BD"},
      {"http://x/#\xf0\x9f\x92\xa9", "http://x/#%F0%9F%92%A9"},
      {"sc:\xfe", "sc:%EF%BF%BD"},
      {"http://x/a\0b"s, "http://x/a%00b"},
  };
  for (const auto& [input, href] : cases) {
    const auto url = Url::parse(input);
    ASSERT_TRUE(url) << href;
    EXPECT_EQ(url->href(), href);
  }
  EXPECT_FALSE(Url::parse("http://\xff.example/"));
  EXPECT_FALSE(Url::parse("http://a\0b/"s));
}

TEST(UrlTest, ComparesByHref) {
  EXPECT_EQ(Url::parse("HTTP://Example.com:80/a/../b").value(), Url::parse("http://example.com/b").value());
  EXPECT_NE(Url::parse("http://example.com/b").value(), Url::parse("http://example.com/b/").value());
}

// Serializing and parsing again must give the same URL, or hrefs could not be
// stored and compared.
TEST(UrlTest, ParsingTheHrefAgainChangesNothing) {
  for (const auto& one : url_corpus::corpus()) {
    const auto url = one.base ? parse_with_base(one.input, *one.base) : Url::parse(one.input);
    if (!url) continue;
    const auto again = Url::parse(url->href());
    ASSERT_TRUE(again) << url->href() << ": " << again.error().message;
    EXPECT_EQ(again->href(), url->href());
  }
}

std::string repeated(std::string_view unit, size_t total_bytes) {
  std::string out;
  out.reserve(total_bytes + unit.size());
  while (out.size() < total_bytes) out += unit;
  return out;
}

// CJK ideographs U+4E00 to U+9FA5 in turn, as UTF-8.
std::string many_different_ideographs(size_t total_bytes) {
  std::string out;
  for (char32_t c = 0x4E00; out.size() < total_bytes; c = c == 0x9FA5 ? 0x4E00 : c + 1) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

// Each input is a megabyte shaped to make a quadratic step show: one that
// rescans or shifts what it has already read would take minutes here, so the
// bound leaves room for sanitizer builds and a busy machine.
TEST(UrlTest, AnswersMegabyteInputsPromptly) {
  constexpr size_t kMegabyte = size_t{1} << 20;
  struct Case {
    std::string name;
    std::string input;
    bool parses;
  };
  const std::vector<Case> cases = {
      {"dot segments", "http://x/" + repeated("a/../", kMegabyte), true},
      {"deep path then all the way up", "http://x/" + repeated("a/", kMegabyte / 2) + repeated("../", kMegabyte / 2),
       true},
      {"at signs in the authority", "http://" + repeated("a@", kMegabyte) + "x/", true},
      {"many host labels", "http://" + repeated("a.", kMegabyte) + "/", true},
      {"numeric host labels", "http://" + repeated("1.", kMegabyte) + "1/", false},
      {"international host labels", "http://" + repeated("d\xc3\xb6m\xc3\xa4ne.", kMegabyte) + "/", true},
      {"one international label", "http://" + repeated("\xc3\xbc", kMegabyte) + "/", false},
      {"one label of many different letters", "http://" + many_different_ideographs(kMegabyte) + "/", false},
      {"one punycode label", "http://xn--" + repeated("ab", kMegabyte) + "/", false},
      {"scheme that is not one", repeated("a", kMegabyte), false},
      {"IPv6 pieces", "http://[" + repeated("1:", kMegabyte) + "]/", false},
      {"broken UTF-8 in the query", "http://x/?" + repeated("\xff", kMegabyte), true},
      {"opaque path", "sc:" + repeated("\xc3\xbc ", kMegabyte), true},
  };
  for (const Case& one : cases) {
    const auto start = std::chrono::steady_clock::now();
    const auto url = Url::parse(one.input);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(15)) << one.name;
    EXPECT_EQ(url.has_value(), one.parses) << one.name;
  }
}

}  // namespace
}  // namespace lomis
