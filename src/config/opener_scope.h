#pragma once
// Which URLs the page may open: the opener's scope entries, from the permission set's
// group-wide lists and the command's own.
//
// An entry is {"url": <glob over the whole URL>, "app": <rule>} or {"path": ..., "app": ...};
// path entries never match a URL. The "app" rule: absent (only when no application is
// named), true (with or without one), false (never), or a text (exactly that application).
// Anything else is an entry that matches nothing.

#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "bridge/permission_set.h"

namespace lomis {

bool opener_entry_matches(const Json& entry, const std::string& url, const std::optional<std::string>& with);

// Deny entries first, then allow entries, of both lists together.
// Refusal: "Not allowed to open url <url>" plus " with <with>" when an application was named.
Status check_open_url(const ScopeLists& global, const ScopeLists& command, const std::string& url,
                      const std::optional<std::string>& with);

}  // namespace lomis
