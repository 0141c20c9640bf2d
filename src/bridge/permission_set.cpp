/*
 * Decides whether a page call is admitted and which scopes go with it, over the tables that
 * compose builds. admit checks the denied table first. It then keeps the granted entries whose
 * context matches the caller and whose web view or window patterns match the labels. command_scope
 * merges the scopes of exactly those kept entries. The built-in set composes the program's
 * catalogue with a single capability for the hosted application.
 */
#include "bridge/permission_set.h"

#include <algorithm>

#include "base/glob.h"

namespace lomis {
namespace {

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return glob_match(pattern, label); });
}

bool any_context_matches(const std::vector<GrantEntry>& entries, const CallerOrigin& origin) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const GrantEntry& entry) { return entry.context.matches(origin); });
}

// The hosted application, through every window of the program, may call what the
// listed default sets and the fullscreen switch allow.
Capability hosted_application_capability() {
  return Capability{
      .contexts = {GrantContext{}},
      .window_patterns = {"*"},
      .webview_patterns = {},
      .permissions = {"core:default", "core:window:allow-set-fullscreen", "deep-link:default",
                      "opener:default", "process:default", "updater:default"},
  };
}

}  // namespace

bool GrantContext::matches(const CallerOrigin& origin) const {
  // A local caller matches only local contexts and a remote caller only remote ones. The URL is
  // compared against the pattern only when both sides are remote.
  if (local || origin.local) return local == origin.local;
  return glob_match(url_pattern, origin.url);
}

Result<PermissionSet> PermissionSet::built_in() {
  return compose(built_in_permission_catalogue(), hosted_application_capability());
}

std::optional<std::vector<GrantEntry>> PermissionSet::admit(std::string_view command,
                                                            std::string_view window_label,
                                                            std::string_view webview_label,
                                                            const CallerOrigin& origin) const {
  const std::string key(command);
  // A denial wins over any grant, but only when one of its entries' contexts matches the caller.
  // The window and web view patterns of denial entries are not checked.
  if (auto denied = denied_.find(key); denied != denied_.end() && any_context_matches(denied->second, origin)) {
    return std::nullopt;
  }
  auto granted = granted_.find(key);
  if (granted == granted_.end()) return std::nullopt;
  std::vector<GrantEntry> kept;
  for (const GrantEntry& entry : granted->second) {
    if (!entry.context.matches(origin)) continue;
    // A match on either label is enough. With no web view patterns, as in the built-in capability,
    // only the window label decides.
    if (any_matches(entry.webview_patterns, webview_label) || any_matches(entry.window_patterns, window_label)) {
      kept.push_back(entry);
    }
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

ScopeLists PermissionSet::global_scope(const std::string& group) const {
  auto row = global_scopes_.find(group);
  return row == global_scopes_.end() ? ScopeLists{} : row->second;
}

ScopeLists PermissionSet::command_scope(const std::vector<GrantEntry>& admitted) const {
  ScopeLists scope;
  std::vector<uint64_t> used;
  for (const GrantEntry& entry : admitted) {
    // Entries without a scope id add nothing, and each id is merged only once even when several
    // admitted entries carry it.
    if (!entry.scope_id || std::find(used.begin(), used.end(), *entry.scope_id) != used.end()) continue;
    used.push_back(*entry.scope_id);
    auto row = command_scopes_.find(*entry.scope_id);
    if (row == command_scopes_.end()) continue;
    scope.allow.insert(scope.allow.end(), row->second.allow.begin(), row->second.allow.end());
    scope.deny.insert(scope.deny.end(), row->second.deny.begin(), row->second.deny.end());
  }
  return scope;
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace lomis
