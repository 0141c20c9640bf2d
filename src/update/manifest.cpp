/*
 * Turns a parsed JSON release manifest into a ReleaseManifest, returning the first problem as an
 * error. read_release_manifest requires an object and reads the version, the optional notes and
 * pub_date, and then the download entries. If a non-null "platforms" key exists, its entries are
 * read as a static manifest. Otherwise "url" and "signature" are read from the top level as one
 * dynamic entry. The helpers share find_present, which treats null like a missing key, and each
 * returns a Result whose error is passed up unchanged.
 */
#include "update/manifest.h"

#include "update/update_check_errors.h"

namespace lomis {
namespace {

// The pointer refers into `object` and is valid only as long as that JSON value lives and is not
// modified.
const OrderedJson* find_present(const OrderedJson& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// Three outcomes are possible: an absent or null key gives an empty optional, a non-string value
// gives an error naming the key and `where`, and a string is copied out.
Result<std::optional<std::string>> read_optional_string(const OrderedJson& object, const char* key,
                                                        const std::string& where) {
  const OrderedJson* value = find_present(object, key);
  if (value == nullptr) return std::optional<std::string>();
  if (!value->is_string()) return fail("`" + std::string(key) + "` " + where + " must be a string");
  return std::optional<std::string>(value->get<std::string>());
}

// "name" is consulted only when "version" is absent or null. A "version" that is present but not a
// string fails and names "version".
Result<SemVer> read_version(const OrderedJson& manifest) {
  const char* key = "version";
  const OrderedJson* value = find_present(manifest, key);
  if (value == nullptr) {
    key = "name";
    value = find_present(manifest, key);
  }
  if (value == nullptr) return fail("the release manifest has no `version`");
  if (!value->is_string()) return fail("`" + std::string(key) + "` in the release manifest must be a string");
  // Every leading "v" is stripped before parsing, so "vv1.2.3" is parsed as "1.2.3".
  std::string_view text = value->get_ref<const std::string&>();
  while (text.starts_with('v')) text.remove_prefix(1);
  return SemVer::parse(text);
}

Result<PlatformEntry> read_platform_entry(const OrderedJson& entry, const std::string& key) {
  const std::string where = "of the platform `" + key + "`";
  if (!entry.is_object()) return fail("the platform `" + key + "` in the release manifest must be an object");
  auto url = read_optional_string(entry, "url", where);
  if (!url) return std::unexpected(url.error());
  if (!*url) return fail("the platform `" + key + "` in the release manifest has no `url`");
  auto signature = read_optional_string(entry, "signature", where);
  if (!signature) return std::unexpected(signature.error());
  if (!*signature) return fail("the platform `" + key + "` in the release manifest has no `signature`");
  auto parsed = Url::parse(**url);
  if (!parsed) return fail("the `url` " + where + " is not a URL: " + parsed.error().message);
  return PlatformEntry{std::move(*parsed), std::move(**signature)};
}

// The first invalid platform fails the whole manifest. The entries land in a std::map, so they are
// ordered by key rather than by their order in the JSON.
Result<PlatformEntries> read_static_entries(const OrderedJson& platforms) {
  if (!platforms.is_object()) return fail("`platforms` in the release manifest must be an object");
  PlatformEntries entries;
  for (const auto& [key, value] : platforms.items()) {
    auto entry = read_platform_entry(value, key);
    if (!entry) return std::unexpected(entry.error());
    entries.insert_or_assign(key, std::move(*entry));
  }
  return entries;
}

// In the dynamic form, "url" and "signature" sit at the manifest's top level. Missing values use
// the shared error constants rather than messages that name a platform.
Result<PlatformEntry> read_dynamic_entry(const OrderedJson& manifest) {
  const std::string where = "in the release manifest";
  auto url = read_optional_string(manifest, "url", where);
  if (!url) return std::unexpected(url.error());
  if (!*url) return fail(std::string(kMissingUrlError));
  auto signature = read_optional_string(manifest, "signature", where);
  if (!signature) return std::unexpected(signature.error());
  if (!*signature) return fail(std::string(kMissingSignatureError));
  auto parsed = Url::parse(**url);
  if (!parsed) return fail("the `url` in the release manifest is not a URL: " + parsed.error().message);
  return PlatformEntry{std::move(*parsed), std::move(**signature)};
}

}  // namespace

Result<ReleaseManifest> read_release_manifest(const OrderedJson& json) {
  if (!json.is_object()) return fail("the release manifest must be a JSON object");

  auto version = read_version(json);
  if (!version) return std::unexpected(version.error());

  auto notes = read_optional_string(json, "notes", "in the release manifest");
  if (!notes) return std::unexpected(notes.error());

  auto pub_date_text = read_optional_string(json, "pub_date", "in the release manifest");
  if (!pub_date_text) return std::unexpected(pub_date_text.error());
  std::optional<DateTime> pub_date;
  if (*pub_date_text) {
    auto parsed = parse_rfc3339(**pub_date_text);
    if (!parsed) return fail(invalid_pub_date_error(parsed.error().message));
    pub_date = *parsed;
  }

  ReleaseManifest manifest{.version = std::move(*version), .notes = std::move(*notes), .pub_date = pub_date,
                           .entries = PlatformEntries{}};
  // When "platforms" is present and not null, any top-level "url" and "signature" are not read.
  if (const OrderedJson* platforms = find_present(json, "platforms")) {
    auto entries = read_static_entries(*platforms);
    if (!entries) return std::unexpected(entries.error());
    manifest.entries = std::move(*entries);
  } else {
    auto entry = read_dynamic_entry(json);
    if (!entry) return std::unexpected(entry.error());
    manifest.entries = std::move(*entry);
  }
  return manifest;
}

}  // namespace lomis
