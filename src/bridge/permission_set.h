#pragma once
// What a page may call. The tables are composed once from the catalogue and a
// capability, and are read-only afterwards, so lookups need no lock.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "bridge/permission_catalogue.h"

namespace lomis {

// Who is calling: the hosted application and the program's own content are local;
// every other page is remote and carries its URL.
struct CallerOrigin {
  bool local = true;
  std::string url;  // remote only

  static CallerOrigin local_caller() { return CallerOrigin{}; }
  static CallerOrigin remote_caller(std::string url) { return CallerOrigin{false, std::move(url)}; }
};

// Which callers a grant entry applies to. A remote context names the page URLs it
// covers with a glob over the whole URL.
struct GrantContext {
  bool local = true;
  std::string url_pattern;  // remote only

  bool matches(const CallerOrigin& origin) const;
  bool operator==(const GrantContext&) const = default;
};

struct GrantEntry {
  GrantContext context;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  std::optional<uint64_t> scope_id;

  bool operator==(const GrantEntry&) const = default;
};

struct ScopeLists {
  std::vector<Json> allow;
  std::vector<Json> deny;

  bool operator==(const ScopeLists&) const = default;
};

// The set of permissions granted to a set of callers and windows.
struct Capability {
  std::vector<GrantContext> contexts;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  // "group:identifier", where the group key may itself hold ":" ("core:window:allow-title");
  // the identifier "default" names the group's default set.
  std::vector<std::string> permissions;
};

using GrantTable = std::map<std::string, std::vector<GrantEntry>>;

class PermissionSet {
 public:
  // Errors name the reference that could not be resolved, e.g.
  // "unknown permission group `foo` in `foo:default`".
  static Result<PermissionSet> compose(const PermissionCatalogue& catalogue,
                                       const Capability& capability);
  // The hosted application's grants over the program's catalogue.
  static Result<PermissionSet> built_in();

  // The matching grant entries, or nothing when the call is refused.
  std::optional<std::vector<GrantEntry>> admit(std::string_view command, std::string_view window_label,
                                               std::string_view webview_label,
                                               const CallerOrigin& origin) const;
  // Empty lists when the group has no row.
  ScopeLists global_scope(const std::string& group) const;
  ScopeLists command_scope(const std::vector<GrantEntry>& admitted) const;
  // The program declares no permission list for its own page commands.
  bool own_commands_have_permission_list() const { return false; }

  const GrantTable& granted() const { return granted_; }
  const GrantTable& denied() const { return denied_; }
  const std::map<uint64_t, ScopeLists>& command_scopes() const { return command_scopes_; }
  const std::map<std::string, ScopeLists>& global_scopes() const { return global_scopes_; }

 private:
  GrantTable granted_;
  GrantTable denied_;
  std::map<uint64_t, ScopeLists> command_scopes_;
  std::map<std::string, ScopeLists> global_scopes_;
};

// "Command <name> not allowed by ACL": the answer to a refused call.
std::string not_allowed_text(std::string_view command);

}  // namespace lomis
