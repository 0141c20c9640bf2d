#pragma once
// What a manifest that was read means for this installation.

#include <optional>

#include "base/json.h"
#include "base/result.h"
#include "base/semver.h"
#include "update/manifest.h"
#include "update/update_check_context.h"
#include "update/update_offer.h"

namespace lomis {

// Newer by the release order; with downgrades allowed, any other version.
bool is_update(const SemVer& current, const SemVer& release, bool allow_downgrades);

// The entry under the target override, or the first fallback key that has one; a
// dynamic manifest's single entry serves every platform.
Result<PlatformEntry> choose_platform_entry(const ReleaseManifest& manifest, const UpdateCheckContext& context);

// The entry is chosen even when the release is not an update, so that a manifest
// that lacks this platform is reported either way.
Result<std::optional<UpdateOffer>> decide_update(const ReleaseManifest& manifest, OrderedJson raw_json,
                                                 const UpdateCheckContext& context);

}  // namespace lomis
