/*
 * Tests reading a release manifest from JSON, picking a platform entry from it and deciding
 * whether it is an update. A parameterized table passes JSON text through read(), which parses it
 * and calls read_release_manifest. Each row then checks either the parsed version or the exact
 * error message. Other tests compare versions with is_update and choose entries with
 * choose_platform_entry for a darwin/aarch64 app context. The last tests run decide_update end to
 * end, checking that the offer carries the release fields, the raw JSON in its original key order
 * and the context's client settings.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include "update/update_check_decide.h"
#include "update/update_check_errors.h"

namespace lomis {
namespace {

// Every case passes well-formed JSON, so only the manifest reader's own refusals are tested here,
// not the JSON parser's.
Result<ReleaseManifest> read(const char* json) { return read_release_manifest(OrderedJson::parse(json)); }

// One table row. Exactly one of `version` and `error` is set, and a null `error` selects the
// success branch of the test body.
struct ReadCase {
  const char* name;
  const char* json;
  const char* version;  // when read
  const char* error;    // when refused; a trailing "*" matches any rest
};

// Lets gtest name a failing case by its `name` instead of printing the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadReleaseManifest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadReleaseManifest, ReadsOrRefuses) {
  const ReadCase& c = GetParam();
  auto manifest = read(c.json);
  if (c.error == nullptr) {
    ASSERT_TRUE(manifest) << manifest.error().message;
    EXPECT_EQ(manifest->version.to_string(), c.version);
    return;
  }
  ASSERT_FALSE(manifest);
  std::string_view expected = c.error;
  // Wildcard handling. "invalid value for `pub_date`: *" loses its star and only the prefix is
  // compared, so the date parser's detail text can change freely. A lone "*" becomes an empty
  // prefix and accepts any message.
  if (expected.ends_with('*')) {
    expected.remove_suffix(1);
    EXPECT_TRUE(manifest.error().message.starts_with(expected)) << manifest.error().message;
  } else {
    EXPECT_EQ(manifest.error().message, expected);
  }
}

// Adds a top-level url and signature, which makes a manifest without `platforms` complete as a
// dynamic one. It is spliced in by string-literal concatenation just before each case's closing
// brace.
#define DYNAMIC R"("url": "https://r.example/a.tar.gz", "signature": "c2ln")"

// Held as std::string with static lifetime, so that .c_str() can be stored as a const char* in the
// table rows below.
const std::string kNoUrl(kMissingUrlError);
const std::string kNoSignature(kMissingSignatureError);

// The rows establish these rules. One or two lowercase leading 'v' are stripped ("vv1.4.0" reads
// as 1.4.0), but "V1.4.0" and a bare "vv" are refused. `name` is read when `version` is absent,
// and unknown keys are ignored. With `platforms` present, even a non-string top-level url is
// ignored. With neither url nor signature, the url error is reported first. The naming lambda
// turns each row's name into the test name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadReleaseManifest,
    testing::Values(
        ReadCase{"plain_version", R"({"version": "1.4.0", )" DYNAMIC "}", "1.4.0", nullptr},
        ReadCase{"one_v", R"({"version": "v1.4.0", )" DYNAMIC "}", "1.4.0", nullptr},
        ReadCase{"two_vs", R"({"version": "vv1.4.0", )" DYNAMIC "}", "1.4.0", nullptr},
        ReadCase{"name_key", R"({"name": "v2.0.0-rc.1+7", )" DYNAMIC "}", "2.0.0-rc.1+7", nullptr},
        ReadCase{"unknown_keys", R"({"version": "1.0.0", "extra": [1, 2], "notes": null, )" DYNAMIC "}", "1.0.0",
                 nullptr},
        ReadCase{"only_vs", R"({"version": "vv", )" DYNAMIC "}", nullptr, "*"},
        ReadCase{"capital_v", R"({"version": "V1.4.0", )" DYNAMIC "}", nullptr, "*"},
        ReadCase{"no_version", "{" DYNAMIC "}", nullptr, "the release manifest has no `version`"},
        ReadCase{"version_not_string", R"({"version": 1, )" DYNAMIC "}", nullptr,
                 "`version` in the release manifest must be a string"},
        ReadCase{"not_an_object", R"(["1.0.0"])", nullptr, "the release manifest must be a JSON object"},
        ReadCase{"bad_pub_date", R"({"version": "1.0.0", "pub_date": "2024-05-01 12:00", )" DYNAMIC "}", nullptr,
                 "invalid value for `pub_date`: *"},
        ReadCase{"notes_not_string", R"({"version": "1.0.0", "notes": 5, )" DYNAMIC "}", nullptr,
                 "`notes` in the release manifest must be a string"},
        ReadCase{"dynamic_without_url", R"({"version": "1.0.0", "signature": "c2ln"})", nullptr, kNoUrl.c_str()},
        ReadCase{"dynamic_without_signature", R"({"version": "1.0.0", "url": "https://r.example/a"})", nullptr,
                 kNoSignature.c_str()},
        ReadCase{"dynamic_without_either", R"({"version": "1.0.0"})", nullptr, kNoUrl.c_str()},
        ReadCase{"dynamic_bad_url", R"({"version": "1.0.0", "url": "a.tar.gz", "signature": "c2ln"})", nullptr,
                 "the `url` in the release manifest is not a URL: invalid URL: *"},
        ReadCase{"static", R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://r/a", "signature": "s"}}})",
                 "1.0.0", nullptr},
        ReadCase{"static_ignores_top_level_pair",
                 R"({"version": "1.0.0", "url": 5, "platforms": {"x": {"url": "https://r/a", "signature": "s"}}})",
                 "1.0.0", nullptr},
        ReadCase{"static_entry_without_signature",
                 R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://r/a"}}})", nullptr,
                 "the platform `linux-x86_64` in the release manifest has no `signature`"},
        ReadCase{"static_entry_without_url",
                 R"({"version": "1.0.0", "platforms": {"x": {"signature": "s"}}})", nullptr,
                 "the platform `x` in the release manifest has no `url`"},
        ReadCase{"static_entry_not_object", R"({"version": "1.0.0", "platforms": {"x": "https://r/a"}})", nullptr,
                 "the platform `x` in the release manifest must be an object"},
        ReadCase{"platforms_not_object", R"({"version": "1.0.0", "platforms": []})", nullptr,
                 "`platforms` in the release manifest must be an object"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Checks the fields beyond the version. The notes are kept, and pub_date round-trips through
// format_rfc3339 unchanged. A `platforms` object makes the manifest static, holding
// PlatformEntries keyed by platform name.
TEST(ReadReleaseManifest, KeepsNotesDateAndEntries) {
  auto manifest = read(R"({
    "version": "1.4.0", "notes": "Fixes", "pub_date": "2024-05-01T12:00:00Z",
    "platforms": {"darwin-aarch64": {"url": "https://r.example/a.tar.gz", "signature": "c2ln"}}
  })");
  ASSERT_TRUE(manifest) << manifest.error().message;
  EXPECT_EQ(manifest->notes, "Fixes");
  ASSERT_TRUE(manifest->pub_date);
  EXPECT_EQ(format_rfc3339(*manifest->pub_date), "2024-05-01T12:00:00Z");
  ASSERT_TRUE(manifest->is_static());
  // std::get throws if the variant holds the other alternative, which is why is_static() is
  // asserted first. at() throws if the key is missing.
  const auto& entry = std::get<PlatformEntries>(manifest->entries).at("darwin-aarch64");
  EXPECT_EQ(entry.url.href(), "https://r.example/a.tar.gz");
  EXPECT_EQ(entry.signature, "c2ln");
}

// Shared context for the choice and decision tests: darwin, aarch64, bundle kind "app". The parse
// result is dereferenced unchecked, so `current` must be a valid version.
UpdateCheckContext darwin_context(const char* current) {
  UpdateCheckContext context;
  context.current_version = *SemVer::parse(current);
  context.os_name = "darwin";
  context.arch = "aarch64";
  context.bundle_kind = "app";
  return context;
}

struct VersionCase {
  const char* current;
  const char* release;
  bool allow_downgrades;
  bool update;
};

// Reading the rows: a prerelease sorts below its release, so "1.4.0-beta.2" to "1.4.0" is an
// update. Build metadata counts: "+5" to "+6", none to "+1" and "+1" to "+01" are all updates.
// "1.9.0" to "1.10.0" compares numerically. Equal versions are never an update, even with
// downgrades allowed. allow_downgrades turns a lower release, such as "1.3.9" or "rc.1" to
// "beta.9", into an update.
TEST(IsUpdate, FollowsTheReleaseOrder) {
  const VersionCase cases[] = {
      {"1.4.0", "1.4.0", false, false},       {"1.4.0-beta.2", "1.4.0", false, true},
      {"1.4.0+5", "1.4.0+6", false, true},    {"1.4.0", "1.3.9", false, false},
      {"1.4.0", "1.3.9", true, true},         {"1.4.0", "1.4.0", true, false},
      {"1.4.0", "1.4.0+1", false, true},      {"1.4.0+1", "1.4.0+01", false, true},
      {"1.9.0", "1.10.0", false, true},       {"1.4.0", "1.4.0-rc.1", false, false},
      {"1.4.0-rc.1", "1.4.0-beta.9", true, true},
  };
  for (const VersionCase& c : cases) {
    // The streamed text names the failing pair, because the loop has no per-case test name.
    EXPECT_EQ(is_update(*SemVer::parse(c.current), *SemVer::parse(c.release), c.allow_downgrades), c.update)
        << c.current << " -> " << c.release << (c.allow_downgrades ? " (downgrades allowed)" : "");
  }
}

struct ChoiceCase {
  const char* name;
  // A non-null value is the JSON text of the `platforms` object.
  const char* platforms;  // nullptr: a dynamic manifest
  const char* target;     // nullptr: no override
  const char* chosen_url; // when chosen
  const char* error;      // when refused
};

// Built with the same helpers that produce the real messages. The fallback list holds the
// bundle-specific key "darwin-aarch64-app" and then the plain "darwin-aarch64", matching
// bundle_key_first, where the app key wins when both are present.
const std::string kFallbackError = fallback_platforms_not_found_error({"darwin-aarch64-app", "darwin-aarch64"});
const std::string kTargetError = target_platform_not_found_error("windows-x86_64");

// Choice rules shown below. Without a target, the os-arch-bundle key beats the os-arch key. A
// target is looked up on its own and beats the bundle key, and when it is absent the target error
// is reported instead of the fallback error. A dynamic manifest yields its top-level entry
// whatever the target.
TEST(ChoosePlatformEntry, PrefersTheBundleKeyOrTheTarget) {
  const ChoiceCase cases[] = {
      {"bundle_key_first",
       R"({"darwin-aarch64": {"url": "https://r/plain", "signature": "s"},
           "darwin-aarch64-app": {"url": "https://r/app", "signature": "s"}})",
       nullptr, "https://r/app", nullptr},
      {"plain_key_alone", R"({"darwin-aarch64": {"url": "https://r/plain", "signature": "s"}})", nullptr,
       "https://r/plain", nullptr},
      {"other_platforms_only", R"({"linux-x86_64": {"url": "https://r/linux", "signature": "s"}})", nullptr, nullptr,
       kFallbackError.c_str()},
      {"empty_platforms", "{}", nullptr, nullptr, kFallbackError.c_str()},
      {"target_over_bundle_key",
       R"({"darwin-aarch64": {"url": "https://r/plain", "signature": "s"},
           "darwin-aarch64-app": {"url": "https://r/app", "signature": "s"}})",
       "darwin-aarch64", "https://r/plain", nullptr},
      {"target_missing", R"({"darwin-aarch64": {"url": "https://r/plain", "signature": "s"}})", "windows-x86_64",
       nullptr, kTargetError.c_str()},
      {"dynamic_any_target", nullptr, "windows-x86_64", "https://r/dynamic", nullptr},
      {"dynamic_no_target", nullptr, nullptr, "https://r/dynamic", nullptr},
  };
  for (const ChoiceCase& c : cases) {
    // Wraps each case in a full manifest: a `platforms` object makes it static, otherwise a
    // top-level url and signature make it dynamic.
    std::string json = R"({"version": "9.0.0", )";
    json += c.platforms != nullptr ? std::string(R"("platforms": )") + c.platforms
                                   : std::string(R"("url": "https://r/dynamic", "signature": "s")");
    json += "}";
    auto manifest = read(json.c_str());
    // Because this runs in a loop, a failing ASSERT ends the whole test at the first bad case, and
    // c.name tells which case it was.
    ASSERT_TRUE(manifest) << c.name << ": " << manifest.error().message;
    UpdateCheckContext context = darwin_context("1.0.0");
    if (c.target != nullptr) context.target = c.target;
    auto entry = choose_platform_entry(*manifest, context);
    if (c.chosen_url != nullptr) {
      ASSERT_TRUE(entry) << c.name << ": " << entry.error().message;
      EXPECT_EQ(entry->url.href(), c.chosen_url) << c.name;
    } else {
      ASSERT_FALSE(entry) << c.name;
      EXPECT_EQ(entry.error().message, c.error) << c.name;
    }
  }
}

// Pins the exact wording of both messages, including the bracketed, quoted and escaped key list.
TEST(FallbackPlatformsError, ListsTheKeysTried) {
  EXPECT_EQ(kFallbackError,
            "None of the fallback platforms `[\"darwin-aarch64-app\", \"darwin-aarch64\"]` were found in the response "
            "`platforms` object");
  EXPECT_EQ(kTargetError, "the platform `windows-x86_64` was not found in the response `platforms` object");
}

// Current 2.0.0 is newer than the release 1.0.0, yet the missing darwin entry still produces the
// fallback error rather than "no update". The platform check does not depend on the version
// comparison.
TEST(DecideUpdate, AMissingPlatformIsReportedEvenWithoutAnUpdate) {
  const OrderedJson json = OrderedJson::parse(
      R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://r/a", "signature": "s"}}})");
  auto manifest = read_release_manifest(json);
  ASSERT_TRUE(manifest);
  // decide_update takes the raw JSON as well as the parsed manifest; the raw JSON is what the
  // offer keeps as raw_json.
  auto decision = decide_update(*manifest, json, darwin_context("2.0.0"));
  ASSERT_FALSE(decision);
  EXPECT_EQ(decision.error().message, kFallbackError);
}

// A success holding an empty optional means "no update"; here 1.4.0 is offered to 1.4.0.
TEST(DecideUpdate, NoUpdateWhenTheReleaseIsNotNewer) {
  const OrderedJson json = OrderedJson::parse(R"({"version": "1.4.0", "url": "https://r/a", "signature": "s"})");
  auto manifest = read_release_manifest(json);
  ASSERT_TRUE(manifest);
  auto decision = decide_update(*manifest, json, darwin_context("1.4.0"));
  ASSERT_TRUE(decision) << decision.error().message;
  EXPECT_FALSE(*decision);
}

TEST(DecideUpdate, TheOfferCarriesTheReleaseAndTheCheckSettings) {
  // "zeta" placed before "alpha" makes a sorted re-dump detectable, and the +02:00 offset checks
  // that the date keeps its original zone.
  const OrderedJson json = OrderedJson::parse(R"({
    "version": "v1.5.0", "notes": "Faster start", "pub_date": "2024-05-01T14:00:00+02:00", "zeta": 1, "alpha": 2,
    "platforms": {"darwin-aarch64-app": {"url": "https://r.example/1.5.0.tar.gz", "signature": "c2ln"}}
  })");
  auto manifest = read_release_manifest(json);
  ASSERT_TRUE(manifest) << manifest.error().message;
  UpdateCheckContext context = darwin_context("1.4.0+3");
  context.headers = {{"X-Channel", "beta"}};
  context.client.timeout = std::chrono::milliseconds(1500);
  context.client.proxy = *Url::parse("http://proxy.example:3128");
  context.client.accept_invalid_hostnames = true;
  context.pubkey = "cHVia2V5";
  context.bundle_path = "/Applications/LOMIS.app";

  auto decision = decide_update(*manifest, json, context);
  ASSERT_TRUE(decision) << decision.error().message;
  ASSERT_TRUE(*decision);
  const UpdateOffer& offer = **decision;
  // The current version keeps its build metadata "+3". The release version has lost its leading
  // 'v'.
  EXPECT_EQ(offer.current_version, "1.4.0+3");
  EXPECT_EQ(offer.version, "1.5.0");
  ASSERT_TRUE(offer.date);
  EXPECT_EQ(format_rfc3339(*offer.date), "2024-05-01T14:00:00+02:00");
  EXPECT_EQ(offer.body, "Faster start");
  // Without a target override, the offer's target is just the OS name, even though the entry came
  // from the "darwin-aarch64-app" key.
  EXPECT_EQ(offer.target, "darwin");
  EXPECT_EQ(offer.download_url.href(), "https://r.example/1.5.0.tar.gz");
  EXPECT_EQ(offer.signature, "c2ln");
  EXPECT_EQ(offer.raw_json.dump(), json.dump());
  // The first key is still "version", so the object was not re-sorted.
  EXPECT_EQ(offer.raw_json.begin().key(), "version");
  EXPECT_EQ(offer.headers, context.headers);
  EXPECT_EQ(offer.client.timeout, context.client.timeout);
  EXPECT_EQ(offer.client.proxy, context.client.proxy);
  EXPECT_TRUE(offer.client.accept_invalid_hostnames);
  // Never set in the context, so it keeps its default of false.
  EXPECT_FALSE(offer.client.accept_invalid_certs);
  EXPECT_EQ(offer.pubkey, "cHVia2V5");
  EXPECT_EQ(offer.bundle_path, "/Applications/LOMIS.app");
}

// A dynamic manifest with the override "darwin-universal": the offer names the override. With no
// notes or pub_date, body and date stay empty.
TEST(DecideUpdate, TheOfferNamesTheTargetOverride) {
  const OrderedJson json = OrderedJson::parse(R"({"version": "2.0.0", "url": "https://r/a", "signature": "s"})");
  auto manifest = read_release_manifest(json);
  ASSERT_TRUE(manifest);
  UpdateCheckContext context = darwin_context("1.0.0");
  context.target = "darwin-universal";
  auto decision = decide_update(*manifest, json, context);
  // The && short-circuits, so *decision is only read when the result is not an error.
  ASSERT_TRUE(decision && *decision);
  EXPECT_EQ((*decision)->target, "darwin-universal");
  EXPECT_FALSE((*decision)->date);
  EXPECT_FALSE((*decision)->body);
}

}  // namespace
}  // namespace lomis
