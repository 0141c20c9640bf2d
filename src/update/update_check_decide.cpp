/*
 * Turns a parsed release manifest into either an offer or nothing. choose_platform_entry picks the
 * download entry for this installation, is_update compares the versions, and decide_update
 * combines both with the check context into an UpdateOffer. A platform lookup error is returned
 * before the versions are compared.
 */
#include "update/update_check_decide.h"

#include "update/update_check_errors.h"

namespace lomis {

bool is_update(const SemVer& current, const SemVer& release, bool allow_downgrades) {
  // With downgrades allowed, a release of 1.2.0 against a current 1.3.0 counts as an update.
  // Without them only a strictly greater release does, so an equal version never counts.
  return allow_downgrades ? release != current : release > current;
}

Result<PlatformEntry> choose_platform_entry(const ReleaseManifest& manifest, const UpdateCheckContext& context) {
  // A manifest holding one PlatformEntry instead of a map returns that entry without looking at
  // the target or the fallback keys.
  if (const auto* entry = std::get_if<PlatformEntry>(&manifest.entries)) return *entry;
  const auto& entries = std::get<PlatformEntries>(manifest.entries);

  // A target override is looked up on its own; when it misses, the fallback keys are not tried.
  if (context.target) {
    auto it = entries.find(*context.target);
    if (it == entries.end()) return fail(target_platform_not_found_error(*context.target));
    return it->second;
  }
  // The keys are kept so that the error can list every key that was tried, in order.
  const std::vector<std::string> keys = fallback_platform_keys(context);
  for (const std::string& key : keys) {
    if (auto it = entries.find(key); it != entries.end()) return it->second;
  }
  return fail(fallback_platforms_not_found_error(keys));
}

Result<std::optional<UpdateOffer>> decide_update(const ReleaseManifest& manifest, OrderedJson raw_json,
                                                 const UpdateCheckContext& context) {
  auto entry = choose_platform_entry(manifest, context);
  if (!entry) return std::unexpected(entry.error());
  if (!is_update(context.current_version, manifest.version, context.allow_downgrades)) {
    return std::optional<UpdateOffer>();
  }
  // The url and signature are moved out of the local entry copy, and raw_json was taken by value
  // so that it can be moved as well.
  return std::optional<UpdateOffer>(UpdateOffer{
      .current_version = context.current_version.to_string(),
      .version = manifest.version.to_string(),
      .date = manifest.pub_date,
      .body = manifest.notes,
      .target = effective_target(context),
      .download_url = std::move(entry->url),
      .signature = std::move(entry->signature),
      .raw_json = std::move(raw_json),
      .headers = context.headers,
      .client = context.client,
      .pubkey = context.pubkey,
      .bundle_path = context.bundle_path,
  });
}

}  // namespace lomis
