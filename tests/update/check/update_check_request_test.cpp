/*
 * Tests the pure pieces that build an update-check request. It checks percent-encoding of the
 * version, filling of template variables in endpoint URLs from a darwin/aarch64 app context, the
 * default Accept header, and header replacement and validation.
 */
#include "update/update_check_request.h"

#include <gtest/gtest.h>

namespace lomis {
namespace {

// Only '+', control bytes, DEL and non-ASCII bytes are escaped, for example "1.2.3+7" becomes
// "1.2.3%2B7". The last row shows reserved URL characters, space and '%' passing through
// unchanged.
TEST(EncodeVersionForUrl, EncodesOnlyTheBytesThatAServerCouldMisread) {
  const std::pair<std::string, std::string> cases[] = {
      {"1.2.3", "1.2.3"},
      {"1.2.3+7", "1.2.3%2B7"},
      {"1.4.0-beta.2+build.5", "1.4.0-beta.2%2Bbuild.5"},
      {std::string("a\x01z\x1F\x7F", 5), "a%01z%1F%7F"},
      {"\xC3\xA9", "%C3%A9"},
      {"~!$&'()*,;=:@/?#[] %", "~!$&'()*,;=:@/?#[] %"},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(encode_version_for_url(text), encoded) << text;
}

UpdateCheckContext darwin_context(const char* version) {
  UpdateCheckContext context;
  context.current_version = *SemVer::parse(version);
  context.os_name = "darwin";
  context.arch = "aarch64";
  context.bundle_kind = "app";
  return context;
}

struct UrlCase {
  const char* endpoint;
  const char* target;  // nullptr: no override
  const char* expected;
};

// {{target}} is the OS name unless overridden, {{bundle_type}} is the bundle kind and
// {{current_version}} is the encoded version. Every occurrence is filled. An unknown placeholder
// is left as is, and the URL parser then percent-encodes its braces.
TEST(EndpointRequestUrl, FillsTheVariablesInPathAndQuery) {
  const UrlCase cases[] = {
      {"https://r.example/lomis-desktop-releases/desktop/latest.json", nullptr,
       "https://r.example/lomis-desktop-releases/desktop/latest.json"},
      {"https://r.example/{{target}}/{{arch}}/{{current_version}}", nullptr, "https://r.example/darwin/aarch64/1.2.3%2B7"},
      {"https://r.example/u?v={{current_version}}&t={{target}}&a={{arch}}&b={{bundle_type}}", nullptr,
       "https://r.example/u?v=1.2.3%2B7&t=darwin&a=aarch64&b=app"},
      {"https://r.example/{{bundle_type}}/{{target}}-{{target}}", nullptr, "https://r.example/app/darwin-darwin"},
      {"https://r.example/{{target}}?t={{target}}", "darwin-aarch64", "https://r.example/darwin-aarch64?t=darwin-aarch64"},
      // The variables are filled in one kind after another, so a target that spells a later one is filled too.
      {"https://r.example/{{target}}", "{{arch}}", "https://r.example/aarch64"},
      {"https://r.example/{{arch}}", nullptr, "https://r.example/aarch64"},
      {"https://r.example/{{unknown}}", nullptr, "https://r.example/%7B%7Bunknown%7D%7D"},
  };
  for (const UrlCase& c : cases) {
    UpdateCheckContext context = darwin_context("1.2.3+7");
    if (c.target != nullptr) context.target = c.target;
    auto endpoint = Url::parse(c.endpoint);
    ASSERT_TRUE(endpoint) << c.endpoint;
    auto url = endpoint_request_url(*endpoint, context);
    ASSERT_TRUE(url) << c.endpoint << ": " << url.error().message;
    EXPECT_EQ(url->href(), c.expected) << c.endpoint;
  }
}

// The template host parses before filling, but the target "a b" makes the filled host invalid. The
// error is the URL parser's own "invalid URL: " message.
TEST(EndpointRequestUrl, AResultThatDoesNotParseIsTheUrlError) {
  auto endpoint = Url::parse("https://{{target}}.r.example/latest.json");
  ASSERT_TRUE(endpoint) << endpoint.error().message;
  UpdateCheckContext context = darwin_context("1.0.0");
  context.target = "a b";
  auto url = endpoint_request_url(*endpoint, context);
  ASSERT_FALSE(url);
  EXPECT_TRUE(url.error().message.starts_with("invalid URL: ")) << url.error().message;
}

// The caller's headers come first and Accept is appended. Any caller header whose name matches
// "accept" case-insensitively suppresses the default, and the headers are then returned unchanged.
TEST(ManifestRequestHeaders, AddsAcceptOnlyWhenTheCallerHasNone) {
  EXPECT_EQ(manifest_request_headers({}), (HttpHeaders{{"Accept", "application/json"}}));
  const HttpHeaders extra{{"X-Channel", "beta"}};
  EXPECT_EQ(manifest_request_headers(extra), (HttpHeaders{{"X-Channel", "beta"}, {"Accept", "application/json"}}));
  const HttpHeaders own{{"accept", "text/plain"}, {"X-Channel", "beta"}};
  EXPECT_EQ(manifest_request_headers(own), own);
}

// Every case-insensitive match of the name is removed and the new pair takes the first match's
// place. For example "A" at the front becomes "a"="4", and the later "a"="3" is dropped. An unseen
// name is appended.
TEST(HttpHeaders, SetHeaderReplacesEveryHeaderOfThatName) {
  HttpHeaders headers{{"A", "1"}, {"B", "2"}, {"a", "3"}};
  set_header(headers, "a", "4");
  EXPECT_EQ(headers, (HttpHeaders{{"a", "4"}, {"B", "2"}}));
  set_header(headers, "C", "5");
  EXPECT_EQ(headers, (HttpHeaders{{"a", "4"}, {"B", "2"}, {"C", "5"}}));
}

// Spaces, tabs, UTF-8 bytes and empty values pass. Names that are empty or contain a space or
// colon are refused. Values containing CR, LF or DEL are refused, so a value cannot add lines to
// the request.
TEST(HttpHeaders, ValidateRefusesWhatWouldBreakTheRequest) {
  EXPECT_TRUE(validate_header("X-Token", "abc def\t\xC3\xA9"));
  EXPECT_TRUE(validate_header("X-Empty", ""));
  EXPECT_EQ(validate_header("Bad Name", "v").error().message, "invalid HTTP header name `Bad Name`");
  EXPECT_EQ(validate_header("", "v").error().message, "invalid HTTP header name ``");
  EXPECT_FALSE(validate_header("X:Y", "v"));
  for (const char* value : {"a\r\nInjected: 1", "a\nb", "a\rb", "\x7F"}) {
    auto status = validate_header("X-Token", value);
    ASSERT_FALSE(status) << value;
    EXPECT_EQ(status.error().message, "invalid HTTP header value for `X-Token`: control characters are not allowed");
  }
}

}  // namespace
}  // namespace lomis
