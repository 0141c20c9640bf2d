// The whole check against a release store on 127.0.0.1.

#include "update/update_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "loopback_server.h"
#include "test_files.h"
#include "update/http_client_test_hooks.h"
#include "update/update_check_errors.h"

namespace lomis {
namespace {

using test::Framing;
using test::LoopbackServer;
using test::ScriptedResponse;

// Measured against the default current version 1.0.0, the first offers an update, the second gives
// no update, and the third is refused for lacking a url.
const char* kNewerManifest = R"({"version": "2.0.0", "url": "https://r.example/2.0.0.tar.gz", "signature": "c2ln"})";
const char* kSameManifest = R"({"version": "1.0.0", "url": "https://r.example/1.0.0.tar.gz", "signature": "c2ln"})";
const char* kManifestWithoutUrl = R"({"version": "2.0.0", "signature": "c2ln"})";

// Each endpoint is parsed and dereferenced unchecked, so templates with {{...}} must still parse
// as URLs.
UpdateCheckContext context_for(std::vector<std::string> endpoints, const char* current = "1.0.0") {
  UpdateCheckContext context;
  context.current_version = *SemVer::parse(current);
  for (const std::string& endpoint : endpoints) context.endpoints.push_back(*Url::parse(endpoint));
  context.os_name = "darwin";
  context.arch = "aarch64";
  context.bundle_kind = "app";
  return context;
}

// Matches the request target exactly, query included.
bool was_requested(const LoopbackServer& server, std::string_view path) {
  const auto requests = server.requests();
  return std::any_of(requests.begin(), requests.end(), [&](const auto& r) { return r.target == path; });
}

// How one endpoint answers in a scenario.
enum class Answer { Newer, Same, ManifestWithoutUrl, NotFound, NoContent, NotJson, Refused, BrokenBody, Redirect };

enum class Outcome { Offer, NoUpdate, Error };

struct Scenario {
  const char* name;
  std::vector<Answer> answers;
  Outcome outcome;
  // Compared the same way as ReadCase errors, where a trailing star means "prefix only".
  std::string error;  // exact, or a prefix when it ends with "*"
  // Endpoints with an index below this were requested, and endpoints at or above it were not.
  size_t tried;       // endpoints asked before the check ended
};

void PrintTo(const Scenario& c, std::ostream* out) { *out << c.name; }

class CheckScenario : public testing::TestWithParam<Scenario> {};

// Serves one path per answer, /e0, /e1 and so on, in endpoint order, on a single loopback server.
// "/newer" is always served as the redirect's destination.
TEST_P(CheckScenario, EndsAsTheProtocolSays) {
  const Scenario& s = GetParam();
  LoopbackServer store;
  store.serve("/newer", test::body_response(kNewerManifest));
  std::vector<std::string> endpoints;
  for (size_t i = 0; i < s.answers.size(); ++i) {
    const std::string path = "/e" + std::to_string(i);
    switch (s.answers[i]) {
      case Answer::Newer: store.serve(path, test::body_response(kNewerManifest)); break;
      case Answer::Same: store.serve(path, test::body_response(kSameManifest)); break;
      case Answer::ManifestWithoutUrl: store.serve(path, test::body_response(kManifestWithoutUrl)); break;
      case Answer::NotFound: store.serve(path, test::body_response("gone", 404)); break;
      case Answer::NoContent: store.serve(path, test::body_response("", 204)); break;
      case Answer::NotJson: store.serve(path, test::body_response("<html>maintenance</html>")); break;
      case Answer::BrokenBody: {
        ScriptedResponse cut = test::body_response(kNewerManifest);
        // The response stops after 10 bytes, so the body transfer fails partway through.
        cut.cut_after_bytes = 10;
        store.serve(path, cut);
        break;
      }
      case Answer::Redirect: {
        ScriptedResponse moved = test::body_response("moved", 302);
        moved.headers = {{"Location", "/newer"}};
        store.serve(path, moved);
        break;
      }
      // Nothing is served; the endpoint instead points at a port with no listener, so the
      // connection is refused.
      case Answer::Refused: break;
    }
    endpoints.push_back(s.answers[i] == Answer::Refused
                            ? "http://127.0.0.1:" + std::to_string(test::unused_port()) + path
                            : store.url(path));
  }

  auto result = check_for_update(context_for(endpoints));

  switch (s.outcome) {
    case Outcome::Offer:
      ASSERT_TRUE(result) << result.error().message;
      ASSERT_TRUE(*result);
      EXPECT_EQ((*result)->version, "2.0.0");
      break;
    case Outcome::NoUpdate:
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_FALSE(*result);
      break;
    case Outcome::Error:
      ASSERT_FALSE(result);
      if (s.error.ends_with('*')) {
        EXPECT_TRUE(result.error().message.starts_with(s.error.substr(0, s.error.size() - 1))) << result.error().message;
      } else {
        EXPECT_EQ(result.error().message, s.error);
      }
      break;
  }
  // Checks where the walk stopped. Endpoints below `tried` were requested and the rest were not.
  // Refused endpoints are skipped, since they never reach this server.
  for (size_t i = 0; i < s.answers.size(); ++i) {
    if (s.answers[i] == Answer::Refused) continue;
    EXPECT_EQ(was_requested(store, "/e" + std::to_string(i)), i < s.tried) << "endpoint " << i;
  }
}

using enum Answer;
using enum Outcome;
const std::string kNoManifest(kNoValidReleaseJsonError);
const std::string kNoUrl(kMissingUrlError);
// A prefix only, because the port changes on every run.
const std::string kHttpFailure = "request to http://127.0.0.1:*";

// The rows show the protocol. A readable manifest ends the walk, and so does a 204 (both give no
// update). A 404, a refused connection or a manifest that fails to read moves on to the next
// endpoint. At the end, the latest real failure is reported, and the generic no-manifest error
// appears only when nothing else failed. A body that is not JSON, or that breaks mid-transfer,
// ends the check at once. A 302 is followed.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, CheckScenario,
    testing::Values(
        Scenario{"newer", {Newer}, Offer, "", 1},
        Scenario{"same_version", {Same, Newer}, NoUpdate, "", 1},
        Scenario{"no_content_stops_at_once", {NoContent, Newer}, NoUpdate, "", 1},
        Scenario{"not_found_only", {NotFound}, Error, kNoManifest, 1},
        Scenario{"not_found_then_no_content", {NotFound, NoContent}, NoUpdate, "", 2},
        Scenario{"refused_only", {Refused}, Error, kHttpFailure, 1},
        Scenario{"refused_then_newer", {Refused, Newer}, Offer, "", 2},
        Scenario{"refused_then_not_found_keeps_the_error", {Refused, NotFound}, Error, kHttpFailure, 2},
        Scenario{"bad_manifest_then_not_found", {ManifestWithoutUrl, NotFound}, Error, kNoUrl, 2},
        Scenario{"bad_manifest_then_newer", {ManifestWithoutUrl, Newer}, Offer, "", 2},
        Scenario{"bad_manifest_then_refused", {ManifestWithoutUrl, Refused}, Error, kHttpFailure, 2},
        Scenario{"not_json_stops_at_once", {NotJson, Newer}, Error, "the release manifest from http://127.0.0.1:*", 1},
        Scenario{"broken_body_stops_at_once", {BrokenBody, Newer}, Error, kHttpFailure, 1},
        Scenario{"redirect_is_followed", {Redirect}, Offer, "", 1}),
    [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// The template is filled from the context and '+' is encoded. A default User-Agent and Accept are
// added, and an empty caller header is still sent.
TEST(UpdateCheck, FormsTheRequestFromTheContext) {
  LoopbackServer store;
  store.serve("/darwin/aarch64/app/latest.json", test::body_response(kNewerManifest));
  UpdateCheckContext context =
      context_for({store.url("/{{target}}/{{arch}}/{{bundle_type}}/latest.json?v={{current_version}}")}, "1.2.3+7");
  context.headers = {{"X-Channel", "beta"}, {"X-Empty", ""}};

  auto result = check_for_update(context);
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_EQ(store.requests().size(), 1u);
  const test::RecordedRequest request = store.requests()[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/darwin/aarch64/app/latest.json?v=1.2.3%2B7");
  EXPECT_EQ(request.header("User-Agent"), "shell-plugin-updater/2.10.1");
  EXPECT_EQ(request.header("Accept"), "application/json");
  EXPECT_EQ(request.header("X-Channel"), "beta");
  EXPECT_EQ(request.header("X-Empty"), "");
}

// A 500 from /e0 moves on to /e1, and both requests carry the caller's lowercase accept as the
// only Accept header. The caller's User-Agent replaces the default.
TEST(UpdateCheck, TheCallersAcceptHeaderIsSentAloneToEveryEndpoint) {
  LoopbackServer store;
  store.serve("/e0", test::body_response("", 500));
  store.serve("/e1", test::body_response(kNewerManifest));
  UpdateCheckContext context = context_for({store.url("/e0"), store.url("/e1")});
  context.headers = {{"accept", "application/vnd.lomis+json"}, {"User-Agent", "custom"}};

  ASSERT_TRUE(check_for_update(context));
  const auto requests = store.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.header("Accept"), "application/vnd.lomis+json");
    EXPECT_EQ(std::count_if(request.headers.begin(), request.headers.end(),
                            [](const HttpHeader& h) { return same_header_name(h.name, "Accept"); }),
              1);
    EXPECT_EQ(request.header("User-Agent"), "custom");
  }
}

// Validation happens before any connection, so the server records no request.
TEST(UpdateCheck, AHeaderThatWouldSplitTheRequestIsNeverSent) {
  LoopbackServer store;
  store.serve("/latest.json", test::body_response(kNewerManifest));
  UpdateCheckContext context = context_for({store.url("/latest.json")});
  context.headers = {{"X-Token", "a\r\nX-Injected: 1"}};
  auto result = check_for_update(context);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "invalid HTTP header value for `X-Token`: control characters are not allowed");
  EXPECT_TRUE(store.requests().empty());
}

// Filling the first endpoint fails, and that ends the whole check; the second, valid endpoint is
// never tried.
TEST(UpdateCheck, AUrlThatNoLongerParsesEndsTheCheck) {
  LoopbackServer store;
  store.serve("/e1", test::body_response(kNewerManifest));
  UpdateCheckContext context = context_for({"http://{{target}}.invalid/latest.json", store.url("/e1")});
  context.target = "a b";
  auto result = check_for_update(context);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.starts_with("invalid URL: ")) << result.error().message;
  EXPECT_TRUE(store.requests().empty());
}

TEST(UpdateCheck, NoEndpointsIsAnError) {
  auto result = check_for_update(context_for({}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, kNoEndpointsError);
}

// A 300 ms timeout against a 10 s delay. Finishing in under 3 s shows the timeout bounded the
// wait.
TEST(UpdateCheck, TheTimeOutEndsASlowRequest) {
  LoopbackServer store;
  ScriptedResponse slow = test::body_response(kNewerManifest);
  slow.delay_before_head = std::chrono::seconds(10);
  store.serve("/slow", slow);
  UpdateCheckContext context = context_for({store.url("/slow")});
  context.client.timeout = std::chrono::milliseconds(300);

  const auto start = std::chrono::steady_clock::now();
  auto result = check_for_update(context);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("timed out"), std::string::npos) << result.error().message;
  EXPECT_LT(elapsed, std::chrono::seconds(3));
}

// The .invalid host never resolves, so success proves the request went through the proxy. The
// proxy sees the absolute URL as the request target.
TEST(UpdateCheck, AProxyCarriesEveryRequest) {
  LoopbackServer proxy;
  proxy.serve("/latest.json", test::body_response(kNewerManifest));
  UpdateCheckContext context = context_for({"http://releases.invalid/latest.json"});
  context.client.proxy = *Url::parse(proxy.url("/"));

  auto result = check_for_update(context);
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_TRUE(*result);
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, "http://releases.invalid/latest.json");
}

// no_proxy set alongside a proxy sends the request directly to the store.
TEST(UpdateCheck, NoProxyWinsOverAGivenProxy) {
  LoopbackServer proxy;
  LoopbackServer store;
  store.serve("/latest.json", test::body_response(kNewerManifest));
  UpdateCheckContext context = context_for({store.url("/latest.json")});
  context.client.proxy = *Url::parse(proxy.url("/"));
  context.client.no_proxy = true;

  ASSERT_TRUE(check_for_update(context));
  EXPECT_TRUE(proxy.requests().empty());
  EXPECT_EQ(store.requests().size(), 1u);
}

// The proxy URL is checked before the first endpoint, so nothing reaches the store. The message
// shows the URL without ftp's default port 21.
TEST(UpdateCheck, AnUnusableProxyEndsTheCheckBeforeAnyRequest) {
  LoopbackServer store;
  UpdateCheckContext context = context_for({store.url("/e0"), store.url("/e1")});
  context.client.proxy = *Url::parse("ftp://127.0.0.1:21/");
  auto result = check_for_update(context);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "invalid proxy URL `ftp://127.0.0.1/`: the scheme `ftp` is not supported (use http, https, socks4, "
            "socks4a, socks5 or socks5h)");
  EXPECT_TRUE(store.requests().empty());
}

// HTTPS against certificates from a throw-away authority.
class UpdateCheckOverTls : public testing::Test {
 protected:
  // The extra authority is global, so it is reset here to keep one test's trust from reaching the
  // next.
  void TearDown() override { set_extra_ca_file_for_tests(std::nullopt); }

  static test::TlsFiles loopback_files() {
    const auto& files = test::test_certificates();
    return {files.server_chain.string(), files.server_key.string()};
  }
  static test::TlsFiles other_host_files() {
    const auto& files = test::test_certificates();
    return {files.other_host_chain.string(), files.other_host_key.string()};
  }
  static void trust_the_test_authority() { set_extra_ca_file_for_tests(test::test_certificates().authority); }
};

TEST_F(UpdateCheckOverTls, ATrustedCertificateIsAccepted) {
  trust_the_test_authority();
  LoopbackServer store(loopback_files());
  store.serve("/latest.json", test::body_response(kNewerManifest));
  auto result = check_for_update(context_for({store.url("/latest.json")}));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_TRUE(*result);
}

// Without the extra authority, the handshake fails before any HTTP request, so the store records
// none. The same context then succeeds once accept_invalid_certs is set.
TEST_F(UpdateCheckOverTls, AnUntrustedCertificateIsRefusedUnlessTheSettingsAllowIt) {
  LoopbackServer store(loopback_files());
  store.serve("/latest.json", test::body_response(kNewerManifest));
  UpdateCheckContext context = context_for({store.url("/latest.json")});

  auto refused = check_for_update(context);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("certificate"), std::string::npos) << refused.error().message;
  EXPECT_TRUE(store.requests().empty());

  context.client.accept_invalid_certs = true;
  auto accepted = check_for_update(context);
  ASSERT_TRUE(accepted) << accepted.error().message;
  EXPECT_TRUE(*accepted);
}

// The authority is trusted, but the certificate names only other.example while the connection goes
// to 127.0.0.1. Only accept_invalid_hostnames lets it through.
TEST_F(UpdateCheckOverTls, ACertificateForAnotherHostIsRefusedUnlessTheSettingsAllowIt) {
  trust_the_test_authority();
  LoopbackServer store(other_host_files());
  store.serve("/latest.json", test::body_response(kNewerManifest));
  UpdateCheckContext context = context_for({store.url("/latest.json")});

  auto refused = check_for_update(context);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(store.requests().empty());

  context.client.accept_invalid_hostnames = true;
  auto accepted = check_for_update(context);
  ASSERT_TRUE(accepted) << accepted.error().message;
  EXPECT_TRUE(*accepted);
}

}  // namespace
}  // namespace lomis
