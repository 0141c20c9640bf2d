// Which URLs the page may open, under the permission set's opener scope and under scopes
// with deny entries and application rules.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bridge/permission_set.h"
#include "config/opener_scope.h"

namespace lomis {
namespace {

// An unset "with" means the call names no application.
struct ScopeCase {
  std::string url;
  std::optional<std::string> with;
  // nullopt: allowed.
  std::optional<std::string> refusal;
};

// Each case is checked against the global and command lists together. An unexpected allow ends the
// helper through ASSERT_FALSE, so the cases after it are skipped.
void expect_cases(const ScopeLists& global, const ScopeLists& command, const std::vector<ScopeCase>& cases) {
  for (const ScopeCase& c : cases) {
    SCOPED_TRACE(c.url + (c.with ? " with " + *c.with : std::string()));
    Status outcome = check_open_url(global, command, c.url, c.with);
    if (!c.refusal) {
      EXPECT_TRUE(outcome) << outcome.error().message;
    } else {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().message, *c.refusal);
    }
  }
}

TEST(OpenerScope, TheBuiltInScopeOpensWebMailAndPhoneLinksOnlyWithoutANamedApplication) {
  auto permissions = PermissionSet::built_in();
  ASSERT_TRUE(permissions) << permissions.error().message;
  const std::vector<ScopeCase> cases = {
      {"https://example.com/path?q=1#top", std::nullopt, std::nullopt},
      {"http://127.0.0.1:8080/", std::nullopt, std::nullopt},
      {"mailto:someone@example.com", std::nullopt, std::nullopt},
      {"tel:+41 44 000 00 00", std::nullopt, std::nullopt},
      {"ftp://example.com/file", std::nullopt, "Not allowed to open url ftp://example.com/file"},
      {"file:///etc/passwd", std::nullopt, "Not allowed to open url file:///etc/passwd"},
      {"javascript:alert(1)", std::nullopt, "Not allowed to open url javascript:alert(1)"},
      // The patterns are case-sensitive and cover the whole text.
      {"HTTPS://example.com/", std::nullopt, "Not allowed to open url HTTPS://example.com/"},
      {" https://example.com/", std::nullopt, "Not allowed to open url  https://example.com/"},
      {"https:", std::nullopt, "Not allowed to open url https:"},
      // The built-in entries carry no application rule, so any named application is refused,
      // "inAppBrowser" too.
      {"https://example.com/", "Safari", "Not allowed to open url https://example.com/ with Safari"},
      {"https://example.com/", "inAppBrowser", "Not allowed to open url https://example.com/ with inAppBrowser"},
      {"mailto:a@b.c", "", "Not allowed to open url mailto:a@b.c with "},
  };
  // The built-in permission set's opener scope is used, with the command scope it gives for an
  // empty argument.
  expect_cases(permissions->global_scope("opener"), permissions->command_scope({}), cases);
}

// "app": true allows any named application as well as none. A string allows only that exact,
// case-sensitive name and refuses calls that name none. The tel entry with false opens nothing in
// either form.
TEST(OpenerScope, DenyEntriesWinAndApplicationRulesSelectTheNamedApplication) {
  ScopeLists global{
      .allow = {Json{{"url", "https://*"}, {"app", true}}, Json{{"url", "mailto:*"}, {"app", "thunderbird"}},
                Json{{"url", "tel:*"}, {"app", false}}, Json{{"path", "/home/*"}},
                // Malformed entries match nothing.
                Json("https://*"), Json{{"url", 5}}, Json{{"url", "http://*"}, {"app", 1}},
                Json{{"url", "[http://*"}}},
      .deny = {Json{{"url", "https://blocked.example/*"}}},
  };
  // Command-level lists combine with the global ones. "sms:?*" requires at least one character
  // after "sms:", and the command's deny entry with an app rule refuses a matching URL both with
  // and without a named application.
  ScopeLists command{
      .allow = {Json{{"url", "sms:?*"}}},
      .deny = {Json{{"url", "https://*.evil/*"}, {"app", true}}},
  };
  const std::vector<ScopeCase> cases = {
      {"https://example.com/", std::nullopt, std::nullopt},
      {"https://example.com/", "firefox", std::nullopt},
      {"mailto:a@b.c", "thunderbird", std::nullopt},
      {"mailto:a@b.c", std::nullopt, "Not allowed to open url mailto:a@b.c"},
      {"mailto:a@b.c", "Thunderbird", "Not allowed to open url mailto:a@b.c with Thunderbird"},
      {"tel:123", std::nullopt, "Not allowed to open url tel:123"},
      {"tel:123", "phone", "Not allowed to open url tel:123 with phone"},
      // A deny entry without an application rule matches only calls without one.
      {"https://blocked.example/x", std::nullopt, "Not allowed to open url https://blocked.example/x"},
      {"https://blocked.example/x", "firefox", std::nullopt},
      {"https://www.evil/x", "firefox", "Not allowed to open url https://www.evil/x with firefox"},
      {"https://www.evil/x", std::nullopt, "Not allowed to open url https://www.evil/x"},
      {"sms:12", std::nullopt, std::nullopt},
      {"sms:", std::nullopt, "Not allowed to open url sms:"},
      {"/home/user", std::nullopt, "Not allowed to open url /home/user"},
      {"http://example.com/", std::nullopt, "Not allowed to open url http://example.com/"},
      {"[http://x", std::nullopt, "Not allowed to open url [http://x"},
  };
  expect_cases(global, command, cases);
}

}  // namespace
}  // namespace lomis
