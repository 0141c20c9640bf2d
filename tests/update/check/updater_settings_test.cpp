/*
 * Checks how the updater's JSON settings entry is read and validated, and how a check context is
 * built from the result. A parameterized table feeds single entries to read_updater_settings and
 * compares the error text it returns, or its absence; separate tests check field values, a missing
 * entry and the built-in settings. The context tests show that a missing endpoint is only refused
 * by make_update_check_context, not when reading, and that a new context takes its endpoints, key
 * and certificate flag from the settings while every per-call override starts out unset.
 */
#include "update/updater_settings.h"

#include <gtest/gtest.h>

#include "config/settings.h"
#include "update/update_check_context.h"
#include "update/update_check_errors.h"

namespace lomis {
namespace {

struct SettingsCase {
  const char* name;
  const char* json;
  // Compared with the returned message exactly, not as a prefix.
  const char* error;  // nullptr: accepted
};

// Lets gtest print a failing parameter by its case name instead of its raw bytes.
void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class ReadUpdaterSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(ReadUpdaterSettings, AcceptsOrRefuses) {
  const SettingsCase& c = GetParam();
  const OrderedJson entry = OrderedJson::parse(c.json);
  // Takes a pointer to the entry; the null case is covered separately below.
  auto settings = read_updater_settings(&entry);
  if (c.error == nullptr) {
    EXPECT_TRUE(settings) << settings.error().message;
  } else {
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.error().message, c.error);
  }
}

// A std::string with static lifetime, so the c_str pointers stored in the case table stay valid
// for every test.
const std::string kInsecure(kInsecureEndpointError);

// An http endpoint is refused anywhere in the list, even after an https one, and so is any other
// non-https scheme; only an explicit true for dangerousInsecureTransportProtocol lets http
// through. An entry with no endpoints is still accepted at this stage.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadUpdaterSettings,
    testing::Values(
        SettingsCase{"https", R"({"endpoints": ["https://r.example/latest.json"], "pubkey": "k"})", nullptr},
        SettingsCase{"http", R"({"endpoints": ["http://r.example/latest.json"], "pubkey": "k"})", kInsecure.c_str()},
        SettingsCase{"http_after_https",
                     R"({"endpoints": ["https://a.example/", "http://b.example/"], "pubkey": "k"})",
                     kInsecure.c_str()},
        SettingsCase{"other_scheme", R"({"endpoints": ["ftp://r.example/latest.json"], "pubkey": "k"})",
                     kInsecure.c_str()},
        SettingsCase{"http_allowed",
                     R"({"endpoints": ["http://r.example/"], "pubkey": "k", "dangerousInsecureTransportProtocol": true})",
                     nullptr},
        SettingsCase{"http_not_allowed_by_false",
                     R"({"endpoints": ["http://r.example/"], "pubkey": "k", "dangerousInsecureTransportProtocol": false})",
                     kInsecure.c_str()},
        SettingsCase{"no_endpoints_yet", R"({"pubkey": "k"})", nullptr},
        SettingsCase{"endpoints_not_array", R"({"endpoints": "https://r.example/", "pubkey": "k"})",
                     "the updater setting `endpoints` must be an array of URLs"},
        SettingsCase{"endpoint_not_url", R"({"endpoints": ["not a url"], "pubkey": "k"})",
                     "the updater endpoint `not a url` is not a URL: invalid URL: relative URL without a base"},
        SettingsCase{"no_pubkey", R"({"endpoints": ["https://r.example/"]})",
                     "the updater setting `pubkey` must be a string"},
        SettingsCase{"flag_not_boolean",
                     R"({"endpoints": ["https://r.example/"], "pubkey": "k", "dangerousAcceptInvalidCerts": "yes"})",
                     "the updater setting `dangerousAcceptInvalidCerts` must be true or false"}),
    [](const testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

TEST(UpdaterSettings, ReadsEveryField) {
  const OrderedJson entry = OrderedJson::parse(R"({
    "endpoints": ["https://a.example/{{target}}/latest.json", "https://b.example/latest.json"],
    "pubkey": "cHVia2V5",
    "dangerousAcceptInvalidCerts": true,
    "dangerousAcceptInvalidHostnames": true,
    "windows": {"installMode": "passive"}
  })");
  auto settings = read_updater_settings(&entry);
  ASSERT_TRUE(settings) << settings.error().message;
  ASSERT_EQ(settings->endpoints.size(), 2u);
  // Parsing percent-encodes the braces of the placeholder, so "{{target}}" comes back as
  // "%7B%7Btarget%7D%7D" in the href.
  EXPECT_EQ(settings->endpoints[0].href(), "https://a.example/%7B%7Btarget%7D%7D/latest.json");
  EXPECT_EQ(settings->endpoints[1].href(), "https://b.example/latest.json");
  EXPECT_EQ(settings->pubkey, "cHVia2V5");
  // The insecure-transport flag stays false when its key is absent.
  EXPECT_FALSE(settings->insecure_transport);
  EXPECT_TRUE(settings->accept_invalid_certs);
  EXPECT_TRUE(settings->accept_invalid_hostnames);
}

TEST(UpdaterSettings, MissingEntryIsAnError) {
  auto settings = read_updater_settings(nullptr);
  ASSERT_FALSE(settings);
  EXPECT_EQ(settings.error().message, "the updater has no settings");
}

// The settings shipped with the application must themselves pass validation, with exactly one
// endpoint and a non-empty key.
TEST(UpdaterSettings, TheBuiltInSettingsAreValid) {
  AppSettings app;
  auto settings = read_updater_settings(app.plugin("updater"));
  ASSERT_TRUE(settings) << settings.error().message;
  EXPECT_EQ(settings->endpoints.size(), 1u);
  EXPECT_FALSE(settings->pubkey.empty());
}

TEST(UpdateCheckContext, NeedsAnEndpoint) {
  // Settings with a key but no endpoints are accepted by the reader, yet the context refuses them.
  auto context = make_update_check_context(UpdaterSettings{.pubkey = "k"}, SemVer{}, "/opt/lomis");
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error().message, kNoEndpointsError);
}

TEST(UpdateCheckContext, StartsFromTheSettingsWithNoOverrides) {
  UpdaterSettings settings{.endpoints = {*Url::parse("https://r.example/latest.json")},
                           .pubkey = "k",
                           .accept_invalid_certs = true};
  auto version = SemVer::parse("1.4.0");
  auto context = make_update_check_context(settings, *version, "/opt/lomis");
  ASSERT_TRUE(context) << context.error().message;
  EXPECT_EQ(context->current_version.to_string(), "1.4.0");
  EXPECT_EQ(context->endpoints, settings.endpoints);
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(context->os_name, "linux");
  EXPECT_EQ(context->arch, "x86_64");
  // The key with the bundle kind is tried before the plain platform key.
  EXPECT_EQ(fallback_platform_keys(*context), (std::vector<std::string>{"linux-x86_64-app", "linux-x86_64"}));
  EXPECT_EQ(effective_target(*context), "linux");
#endif
  EXPECT_EQ(context->bundle_kind, "app");
  EXPECT_FALSE(context->target);
  EXPECT_TRUE(context->headers.empty());
  // Every per-call override is unset; of the client flags, only accept_invalid_certs comes from
  // the settings.
  EXPECT_FALSE(context->client.timeout);
  EXPECT_FALSE(context->client.proxy);
  EXPECT_FALSE(context->client.no_proxy);
  EXPECT_FALSE(context->allow_downgrades);
  EXPECT_TRUE(context->client.accept_invalid_certs);
  EXPECT_FALSE(context->client.accept_invalid_hostnames);
  EXPECT_EQ(context->pubkey, "k");
  EXPECT_EQ(context->bundle_path, "/opt/lomis");
}

}  // namespace
}  // namespace lomis
