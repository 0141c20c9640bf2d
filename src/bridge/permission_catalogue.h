#pragma once
// The permissions each command group declares, and the default set of each group.
// Nothing consults the catalogue while the program runs: the granted tables are
// composed from it once, so the two can never disagree.

#include <string>
#include <vector>

#include "base/json.h"

namespace lomis {

struct Permission {
  std::string identifier;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::vector<Json> scope_allow;
  std::vector<Json> scope_deny;
};

struct GroupCatalogue {
  std::string key;  // "core:window", "opener", ...
  // Identifiers of this group's permissions; for the key "core", references such as
  // "core:path:default" to other groups' default sets.
  std::vector<std::string> default_set;
  std::vector<Permission> permissions;

  const Permission* find(const std::string& identifier) const;
};

using PermissionCatalogue = std::vector<GroupCatalogue>;

// The catalogue this program is built with, in a fixed order of groups.
const PermissionCatalogue& built_in_permission_catalogue();

}  // namespace lomis
