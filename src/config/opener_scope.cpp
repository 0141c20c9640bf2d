/*
 * Decides whether the page may open a URL, with or without a named application, against the
 * opener's deny and allow entries. check_open_url runs any_matches over the group-wide and command
 * lists. any_matches tries each entry with opener_entry_matches. That function needs a string
 * "url" pattern that glob_match accepts for the URL, and then an "app" rule that app_rule_matches
 * accepts. One deny match refuses, even when an allow entry also matches.
 */
#include "config/opener_scope.h"

#include "base/glob.h"

namespace lomis {

namespace {

bool app_rule_matches(const Json& entry, const std::optional<std::string>& with) {
  auto rule = entry.find("app");
  if (rule == entry.end() || rule->is_null()) return !with.has_value();
  // A false rule returns false here, so such an entry matches nothing even when its URL pattern
  // does.
  if (rule->is_boolean()) return rule->get<bool>();
  if (rule->is_string()) return with.has_value() && *with == rule->get<std::string>();
  return false;
}

bool any_matches(const std::vector<Json>& entries, const std::string& url, const std::optional<std::string>& with) {
  for (const Json& entry : entries) {
    if (opener_entry_matches(entry, url, with)) return true;
  }
  return false;
}

}  // namespace

bool opener_entry_matches(const Json& entry, const std::string& url, const std::optional<std::string>& with) {
  if (!entry.is_object()) return false;
  auto pattern = entry.find("url");
  // Path entries have no string "url" member and fall out here, so they never match a URL.
  if (pattern == entry.end() || !pattern->is_string()) return false;
  return glob_match(pattern->get<std::string>(), url) && app_rule_matches(entry, with);
}

Status check_open_url(const ScopeLists& global, const ScopeLists& command, const std::string& url,
                      const std::optional<std::string>& with) {
  bool denied = any_matches(global.deny, url, with) || any_matches(command.deny, url, with);
  bool allowed = !denied && (any_matches(global.allow, url, with) || any_matches(command.allow, url, with));
  if (allowed) return {};
  std::string text = "Not allowed to open url " + url;
  if (with) text += " with " + *with;
  return fail(text);
}

}  // namespace lomis
