// Composing the grant tables from the catalogue: default sets are expanded, and each
// permission reached contributes its commands, its denials and its scopes.

#include <set>
#include <utility>

#include "bridge/permission_set.h"

namespace lomis {
namespace {

// One permission the resolver reached, kept together with the group it came from so that its
// commands can be named after that group.
struct Reached {
  const GroupCatalogue* group;
  const Permission* permission;
};

// The name a group's commands are called by: "core:window" is called as "window".
std::string callable_group_name(const std::string& key) {
  constexpr std::string_view core_prefix = "core:";
  return key.starts_with(core_prefix) ? key.substr(core_prefix.size()) : key;
}

// Walks permission references and collects every permission they reach, in first-reached order and
// without duplicates. Callers add references through add_reference and then call take once.
class Resolver {
 public:
  explicit Resolver(const PermissionCatalogue& catalogue) : catalogue_(catalogue) {}

  // The group key is everything before the last ':', so "core:window:allow-title" splits into
  // group "core:window" and identifier "allow-title". A reference with no colon, a leading colon
  // or a trailing colon is refused.
  Status add_reference(const std::string& reference) {
    const size_t colon = reference.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == reference.size()) {
      return fail("malformed permission reference `" + reference + "`");
    }
    const std::string key = reference.substr(0, colon);
    const GroupCatalogue* group = find_group(key);
    if (group == nullptr) return fail("unknown permission group `" + key + "` in `" + reference + "`");
    return add(*group, reference.substr(colon + 1), reference);
  }

  // Moves the list out, leaving the resolver's list moved-from, so take belongs after all
  // references have been added.
  std::vector<Reached> take() { return std::move(reached_); }

 private:
  const GroupCatalogue* find_group(const std::string& key) const {
    for (const GroupCatalogue& group : catalogue_) {
      if (group.key == key) return &group;
    }
    return nullptr;
  }

  // The identifier "default" is reserved: it expands the group's default set instead of naming a
  // permission.
  Status add(const GroupCatalogue& group, const std::string& identifier, const std::string& reference) {
    if (identifier == "default") return add_default_set(group);
    const Permission* permission = group.find(identifier);
    if (permission == nullptr) {
      return fail("unknown permission `" + identifier + "` of group `" + group.key + "` in `" +
                  reference + "`");
    }
    // A permission reached twice must not grant its commands twice.
    if (seen_.insert(permission).second) reached_.push_back({&group, permission});
    return {};
  }

  // expanding_ holds the groups whose default sets are being expanded right now, so meeting one
  // again means a cycle, e.g. "a:default" listing "b:default", which lists "a:default". A group
  // leaves the set once its expansion finishes, so two separate references to the same default set
  // are not a cycle, and seen_ keeps the second from adding anything.
  Status add_default_set(const GroupCatalogue& group) {
    if (!expanding_.insert(&group).second) {
      return fail("default set of `" + group.key + "` includes itself");
    }
    for (const std::string& entry : group.default_set) {
      // Entries with a group key of their own point into another group.
      Status added = entry.find(':') == std::string::npos ? add(group, entry, group.key + ":default")
                                                          : add_reference(entry);
      // The first failure stops the expansion and leaves the group in expanding_. compose returns
      // on any error, so the resolver is not used again.
      if (!added) return added;
    }
    expanding_.erase(&group);
    return {};
  }

  const PermissionCatalogue& catalogue_;
  std::vector<Reached> reached_;
  std::set<const Permission*> seen_;
  std::set<const GroupCatalogue*> expanding_;
};

// e.g. group "window" and command "set_title" give "plugin:window|set_title".
std::string full_command_name(const std::string& group_name, const std::string& command) {
  return "plugin:" + group_name + "|" + command;
}

}  // namespace

Result<PermissionSet> PermissionSet::compose(const PermissionCatalogue& catalogue,
                                             const Capability& capability) {
  // References are resolved in the capability's order, and any one that cannot be resolved fails
  // the whole composition with its message.
  Resolver resolver(catalogue);
  for (const std::string& reference : capability.permissions) {
    Status added = resolver.add_reference(reference);
    if (!added) return std::unexpected(added.error());
  }

  PermissionSet set;
  // Scope ids count up from 0 in reach order. Each permission that has scopes and also allows
  // commands gets one id.
  uint64_t next_scope_id = 0;
  for (const Reached& reached : resolver.take()) {
    const Permission& permission = *reached.permission;
    const std::string group_name = callable_group_name(reached.group->key);
    const bool has_scope = !permission.scope_allow.empty() || !permission.scope_deny.empty();
    const bool has_commands = !permission.commands_allowed.empty() || !permission.commands_denied.empty();

    // A permission with scopes but no commands widens its whole group: its lists are appended to
    // the group's global row under the callable name.
    if (has_scope && !has_commands) {
      ScopeLists& row = set.global_scopes_[group_name];
      row.allow.insert(row.allow.end(), permission.scope_allow.begin(), permission.scope_allow.end());
      row.deny.insert(row.deny.end(), permission.scope_deny.begin(), permission.scope_deny.end());
      continue;
    }

    std::optional<uint64_t> scope_id;
    // Only allowed commands carry a scope id. Denial entries always get none.
    if (has_scope && !permission.commands_allowed.empty()) {
      scope_id = next_scope_id++;
      set.command_scopes_[*scope_id] = ScopeLists{permission.scope_allow, permission.scope_deny};
    }
    // Builds one entry per capability context, each carrying the capability's window and web view
    // patterns. A capability with no contexts adds no entries.
    auto entries_for = [&](std::optional<uint64_t> id) {
      std::vector<GrantEntry> entries;
      for (const GrantContext& context : capability.contexts) {
        entries.push_back(GrantEntry{context, capability.window_patterns, capability.webview_patterns, id});
      }
      return entries;
    };
    for (const std::string& command : permission.commands_allowed) {
      // Rows are appended to, so a command allowed by several permissions keeps one set of entries
      // per permission, each with its own scope id.
      auto& row = set.granted_[full_command_name(group_name, command)];
      for (GrantEntry& entry : entries_for(scope_id)) row.push_back(std::move(entry));
    }
    for (const std::string& command : permission.commands_denied) {
      auto& row = set.denied_[full_command_name(group_name, command)];
      for (GrantEntry& entry : entries_for(std::nullopt)) row.push_back(std::move(entry));
    }
  }
  return set;
}

}  // namespace lomis
