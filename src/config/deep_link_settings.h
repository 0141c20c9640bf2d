#pragma once
// The "deep-link" entry of the group settings: the schemes the application declares. On
// this desktop the declaration reaches the system through the packaged application, so the
// running program keeps these settings but acts on none of them.

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace lomis {

struct DeepLinkProtocol {
  std::vector<std::string> schemes;
  std::vector<std::string> domains;
  std::optional<std::string> name;
  std::optional<std::string> role;
};

struct DeepLinkSettings {
  std::vector<DeepLinkProtocol> desktop;
};

// `entry` may be nullptr (no entry: no protocols). "desktop" holds one protocol object or
// an array of them. Errors name the offending key, e.g. "deep-link settings: `desktop[0].schemes`
// must be an array of texts".
Result<DeepLinkSettings> read_deep_link_settings(const OrderedJson* entry);

}  // namespace lomis
