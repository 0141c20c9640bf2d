#pragma once
// The release manifest: the JSON document the release store serves to say which
// release is current and where its archive is.

#include <map>
#include <optional>
#include <string>
#include <variant>

#include "base/json.h"
#include "base/result.h"
#include "base/rfc3339.h"
#include "base/semver.h"
#include "base/url.h"

namespace lomis {

struct PlatformEntry {
  Url url;
  std::string signature;  // base64 of a minisign signature file, as served
};

// A static manifest has an entry per platform key; a dynamic one has one entry that
// serves every platform.
using PlatformEntries = std::map<std::string, PlatformEntry>;

struct ReleaseManifest {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  std::variant<PlatformEntries, PlatformEntry> entries;

  bool is_static() const { return std::holds_alternative<PlatformEntries>(entries); }
};

// Keys other than the manifest's own are ignored, and a null counts as absent.
// The version is read from `version`, else `name`, with any leading "v"s removed.
Result<ReleaseManifest> read_release_manifest(const OrderedJson& json);

}  // namespace lomis
