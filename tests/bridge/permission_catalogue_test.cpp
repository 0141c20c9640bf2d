/*
 * Checks the shape of the built-in permission catalogue. It covers the order of the groups and the
 * permission count of each, identifier uniqueness within a group, and that default sets name
 * existing permissions. It also checks the allow-/deny- naming rule with its few exceptions, and
 * that default sets keep their stored order. The group helper finds a group by key with a linear
 * search over the same catalogue.
 */
#include "bridge/permission_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace lomis {
namespace {

const GroupCatalogue& group(const std::string& key) {
  const auto& catalogue = built_in_permission_catalogue();
  auto it = std::find_if(catalogue.begin(), catalogue.end(), [&](const GroupCatalogue& g) { return g.key == key; });
  EXPECT_NE(it, catalogue.end()) << key;
  return *it;
}

TEST(PermissionCatalogue, HasTheFifteenGroupsWithTheirPermissionCounts) {
  // Groups are compared by index, so their order is checked as well as their counts. The counts
  // add up to the 363 checked below.
  const std::vector<std::pair<std::string, size_t>> expected = {
      {"core", 0},        {"core:app", 30},   {"core:event", 8},      {"core:image", 10},
      {"core:menu", 44},  {"core:path", 16},  {"core:resources", 2},  {"core:tray", 24},
      {"core:webview", 36}, {"core:window", 156}, {"deep-link", 8},   {"dialog", 10},
      {"opener", 7},      {"process", 4},     {"updater", 8},
  };
  const auto& catalogue = built_in_permission_catalogue();
  ASSERT_EQ(catalogue.size(), expected.size());
  size_t total = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(catalogue[i].key, expected[i].first);
    EXPECT_EQ(catalogue[i].permissions.size(), expected[i].second) << expected[i].first;
    total += catalogue[i].permissions.size();
  }
  EXPECT_EQ(total, 363u);
}

TEST(PermissionCatalogue, IdentifiersAreUniqueWithinAGroupAndDefaultSetsResolve) {
  for (const GroupCatalogue& g : built_in_permission_catalogue()) {
    std::set<std::string> seen;
    for (const Permission& p : g.permissions) EXPECT_TRUE(seen.insert(p.identifier).second) << g.key << " " << p.identifier;
    // "core" has no permissions of its own. Its default set names other groups' default sets (see
    // below), so find cannot resolve those entries.
    if (g.key == "core") continue;
    for (const std::string& id : g.default_set) EXPECT_NE(g.find(id), nullptr) << g.key << " " << id;
  }
}

TEST(PermissionCatalogue, RulePairsAllowAndDenyEachCommandWithoutScope) {
  const Permission* allow = group("core:window").find("allow-set-fullscreen");
  const Permission* deny = group("core:window").find("deny-set-fullscreen");
  ASSERT_NE(allow, nullptr);
  ASSERT_NE(deny, nullptr);
  EXPECT_EQ(allow->commands_allowed, std::vector<std::string>{"set_fullscreen"});
  EXPECT_TRUE(allow->commands_denied.empty());
  EXPECT_EQ(deny->commands_denied, std::vector<std::string>{"set_fullscreen"});
  EXPECT_TRUE(deny->commands_allowed.empty());
  EXPECT_TRUE(allow->scope_allow.empty() && allow->scope_deny.empty());

  // Every rule-made permission names exactly the command its identifier spells.
  for (const GroupCatalogue& g : built_in_permission_catalogue()) {
    for (const Permission& p : g.permissions) {
      // The identifier prefix picks the list to check. Permissions with no command or with several
      // commands are skipped, such as the scope-only allow-default-urls.
      const auto& commands = p.identifier.starts_with("allow-") ? p.commands_allowed : p.commands_denied;
      if (commands.size() != 1) continue;
      std::string spelled = commands[0];
      // Example: set_fullscreen becomes set-fullscreen, and the identifier must then be
      // allow-set-fullscreen or deny-set-fullscreen.
      std::replace(spelled.begin(), spelled.end(), '_', '-');
      const std::string prefix = p.identifier.starts_with("allow-") ? "allow-" : "deny-";
      // Dialog's ask and confirm permissions name the message command, as the next test shows, so
      // their identifiers cannot spell it.
      const bool exception = g.key == "dialog" && (p.identifier.ends_with("-ask") || p.identifier.ends_with("-confirm"));
      if (!exception) {
        EXPECT_EQ(p.identifier, prefix + spelled) << g.key;
      }
    }
  }
}

TEST(PermissionCatalogue, Exceptions) {
  for (const char* id : {"allow-ask", "allow-confirm"}) {
    const Permission* p = group("dialog").find(id);
    ASSERT_NE(p, nullptr) << id;
    EXPECT_EQ(p->commands_allowed, std::vector<std::string>{"message"});
  }
  for (const char* id : {"deny-ask", "deny-confirm"}) {
    const Permission* p = group("dialog").find(id);
    ASSERT_NE(p, nullptr) << id;
    EXPECT_EQ(p->commands_denied, std::vector<std::string>{"message"});
  }

  // A scope-only permission: it names no commands, only URL patterns, and has no deny counterpart.
  const Permission* urls = group("opener").find("allow-default-urls");
  ASSERT_NE(urls, nullptr);
  EXPECT_TRUE(urls->commands_allowed.empty() && urls->commands_denied.empty());
  EXPECT_EQ(urls->scope_allow, (std::vector<Json>{Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}},
                                                  Json{{"url", "http://*"}}, Json{{"url", "https://*"}}}));
  EXPECT_TRUE(urls->scope_deny.empty());
  EXPECT_EQ(group("opener").find("deny-default-urls"), nullptr);

  const Permission* shell_version = group("core:app").find("allow-shell-version");
  ASSERT_NE(shell_version, nullptr);
  EXPECT_EQ(shell_version->commands_allowed, std::vector<std::string>{"shell_version"});
  EXPECT_NE(group("core:app").find("deny-shell-version"), nullptr);
}

TEST(PermissionCatalogue, DefaultSetsKeepTheirStoredOrder) {
  // The core default set uses full group:identifier references, while the other groups list bare
  // identifiers of their own group.
  EXPECT_EQ(group("core").default_set,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(group("opener").default_set,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
  EXPECT_EQ(group("dialog").default_set, (std::vector<std::string>{"allow-message", "allow-save", "allow-open"}));
  EXPECT_EQ(group("updater").default_set,
            (std::vector<std::string>{"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
}

}  // namespace
}  // namespace lomis
