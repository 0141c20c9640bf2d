/*
 * Tests PermissionSet admission, both for the built-in set and for sets composed from a small demo
 * catalogue and capability. compose expands permission references, including default sets nested
 * in other default sets, into granted and denied tables and into scopes. admit takes a command, a
 * window label, a web view label and a caller origin, and returns the grant entries that match
 * that caller. command_scope then gathers the scope lists of those entries. Unresolvable
 * references come back as Result errors with fixed messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/permission_set.h"

namespace lomis {
namespace {

// Records a failed build and carries on with an empty PermissionSet, so each case then fails on
// its own instead of the test stopping.
PermissionSet built_in() {
  auto set = PermissionSet::built_in();
  EXPECT_TRUE(set.has_value());
  return set.value_or(PermissionSet{});
}

struct AdmitCase {
  const char* command;
  const char* window;
  CallerOrigin origin;
  bool admitted;
};

TEST(BuiltInAdmission, HostedPageGetsItsGrantsAndNothingElse) {
  const CallerOrigin local = CallerOrigin::local_caller();
  const CallerOrigin remote = CallerOrigin::remote_caller("https://elsewhere.example/page");
  // Command names are matched exactly: no trimming ("title "), the "plugin:" prefix is required,
  // and no extra "core:" is allowed. Remote callers are refused, since every row in this table
  // expects only local callers to be admitted.
  const std::vector<AdmitCase> cases = {
      {"plugin:window|title", "main", local, true},
      {"plugin:window|title", "window-7", local, true},
      {"plugin:window|set_fullscreen", "main", local, true},
      {"plugin:tray|new", "main", local, true},  // granted; the missing group is the bridge's answer
      {"plugin:opener|open_url", "main", local, true},
      {"plugin:window|set_title", "main", local, false},
      {"plugin:window|start_dragging", "main", local, false},
      {"plugin:webview|print", "main", local, false},
      {"plugin:dialog|message", "main", local, false},
      {"plugin:dialog|open", "main", local, false},
      {"plugin:dialog|save", "main", local, false},
      {"plugin:opener|open_path", "main", local, false},
      {"plugin:app|version", "main", remote, false},
      {"plugin:window|title", "main", remote, false},
      {"set_window_title", "main", local, false},  // own commands have no rows; the call path admits them
      {"set_window_title", "main", remote, false},
      {"window|title", "main", local, false},
      {"plugin:window|title ", "main", local, false},
      {"plugin:core:window|title", "main", local, false},
  };
  const PermissionSet set = built_in();
  for (const AdmitCase& c : cases) {
    // The window label is also passed as the web view label, as for a window holding a single
    // page.
    auto admitted = set.admit(c.command, c.window, c.window, c.origin);
    EXPECT_EQ(admitted.has_value(), c.admitted) << c.command << " from " << c.window << (c.origin.local ? " local" : " remote");
    if (admitted) {
      // Every built-in admission yields one local entry that carries no command scope.
      ASSERT_EQ(admitted->size(), 1u);
      EXPECT_TRUE((*admitted)[0].context.local);
      EXPECT_EQ(set.command_scope(*admitted), ScopeLists{});
    }
  }
}

TEST(BuiltInAdmission, RefusalText) {
  EXPECT_EQ(not_allowed_text("plugin:window|set_title"), "Command plugin:window|set_title not allowed by ACL");
}

// A small catalogue that exercises what the built-in one leaves empty: denials,
// command scopes, scope-only permissions, remote contexts and web view patterns.
PermissionCatalogue demo_catalogue() {
  // The group "core:demo" is called as "plugin:demo", without "core:". "bundle" nests core:demo's
  // default set together with the scope-only "urls", and the default set of "loop" names itself so
  // that the cycle error can be reached.
  return {
      GroupCatalogue{
          .key = "core:demo",
          .default_set = {"allow-a", "allow-b"},
          .permissions =
              {
                  Permission{.identifier = "allow-a", .commands_allowed = {"a"}},
                  Permission{.identifier = "allow-b", .commands_allowed = {"b"}},
                  Permission{.identifier = "deny-a", .commands_denied = {"a"}},
                  Permission{.identifier = "allow-scoped",
                             .commands_allowed = {"c"},
                             .scope_allow = {Json{{"path", "/data/*"}}},
                             .scope_deny = {Json{{"path", "/data/secret"}}}},
                  Permission{.identifier = "urls", .scope_allow = {Json{{"url", "https://*"}}}},
              },
      },
      GroupCatalogue{.key = "bundle", .default_set = {"core:demo:default", "core:demo:urls"}, .permissions = {}},
      GroupCatalogue{.key = "loop", .default_set = {"loop:default"}, .permissions = {}},
  };
}

Capability demo_capability(std::vector<std::string> permissions) {
  // Two contexts, local and remote under the given URL pattern, so every granted command gets one
  // entry per context. A caller passes if its window matches "main" or its web view matches
  // "panel-*".
  return Capability{
      .contexts = {GrantContext{}, GrantContext{.local = false, .url_pattern = "https://*.example.com/*"}},
      .window_patterns = {"main"},
      .webview_patterns = {"panel-*"},
      .permissions = std::move(permissions),
  };
}

TEST(PermissionComposition, DenialWinsOverAGrant) {
  // deny-a puts "plugin:demo|a" in the denied table, and admit refuses it even though the default
  // set grants it.
  auto set = PermissionSet::compose(demo_catalogue(), demo_capability({"core:demo:default", "core:demo:deny-a"}));
  ASSERT_TRUE(set.has_value()) << set.error().message;
  EXPECT_TRUE(set->denied().contains("plugin:demo|a"));
  EXPECT_FALSE(set->admit("plugin:demo|a", "main", "main", CallerOrigin::local_caller()));
  EXPECT_TRUE(set->admit("plugin:demo|b", "main", "main", CallerOrigin::local_caller()));
}

TEST(PermissionComposition, NestedDefaultSetsExpandAndScopeOnlyPermissionsBecomeGlobal) {
  // bundle:default brings in a and b through core:demo:default, and allow-a repeats a, which gives
  // two granted commands. "urls" names no commands, so its scope lands in the global scope of
  // "demo".
  auto set = PermissionSet::compose(demo_catalogue(), demo_capability({"bundle:default", "core:demo:allow-a"}));
  ASSERT_TRUE(set.has_value()) << set.error().message;
  ASSERT_EQ(set->granted().size(), 2u);
  // Reached twice, granted once: one entry per context.
  EXPECT_EQ(set->granted().at("plugin:demo|a").size(), 2u);
  EXPECT_EQ(set->global_scope("demo").allow, (std::vector<Json>{Json{{"url", "https://*"}}}));
  EXPECT_TRUE(set->command_scopes().empty());
}

TEST(PermissionComposition, AdmissionByContextAndLabel) {
  auto set = PermissionSet::compose(demo_catalogue(), demo_capability({"core:demo:allow-scoped"}));
  ASSERT_TRUE(set.has_value()) << set.error().message;
  struct Case {
    const char* window;
    const char* webview;
    CallerOrigin origin;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"main", "x", CallerOrigin::local_caller(), true},
      {"other", "panel-2", CallerOrigin::local_caller(), true},  // the web view pattern suffices
      {"other", "x", CallerOrigin::local_caller(), false},
      {"Main", "x", CallerOrigin::local_caller(), false},
      {"main", "x", CallerOrigin::remote_caller("https://app.example.com/home"), true},
      {"main", "x", CallerOrigin::remote_caller("https://example.org/home"), false},
  };
  for (const Case& c : cases) {
    auto admitted = set->admit("plugin:demo|c", c.window, c.webview, c.origin);
    ASSERT_EQ(admitted.has_value(), c.admitted) << c.window << " " << c.webview << " " << c.origin.url;
    if (!admitted) continue;
    // Only the entry of the caller's own context is kept.
    ASSERT_EQ(admitted->size(), 1u);
    EXPECT_EQ((*admitted)[0].context.local, c.origin.local);
    // The scope lists of allow-scoped come back unchanged as the command scope of the admitted
    // entry.
    const ScopeLists scope = set->command_scope(*admitted);
    EXPECT_EQ(scope.allow, (std::vector<Json>{Json{{"path", "/data/*"}}}));
    EXPECT_EQ(scope.deny, (std::vector<Json>{Json{{"path", "/data/secret"}}}));
  }
}

TEST(PermissionComposition, UnresolvableReferencesAreErrors) {
  // "demo" has no identifier part and "core:demo:" has an empty one, so both are malformed. The
  // group of a reference is everything before its last colon.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"nope:default", "unknown permission group `nope` in `nope:default`"},
      {"core:demo:allow-z", "unknown permission `allow-z` of group `core:demo` in `core:demo:allow-z`"},
      {"demo", "malformed permission reference `demo`"},
      {"core:demo:", "malformed permission reference `core:demo:`"},
      {"loop:default", "default set of `loop` includes itself"},
  };
  for (const auto& [reference, message] : cases) {
    auto set = PermissionSet::compose(demo_catalogue(), demo_capability({reference}));
    ASSERT_FALSE(set.has_value()) << reference;
    EXPECT_EQ(set.error().message, message);
  }
}

}  // namespace
}  // namespace lomis
