/*
 * Implements the manifest sub-command. With --pubkey it checks that a file parses as a minisign
 * public key and prints the base64 of the whole file text. Otherwise write_manifest validates
 * every option and the signature file first, then loads the existing manifest, clears it when its
 * version differs, sets version, notes and publication time, and records this platform's URL and
 * base64-encoded signature file under platforms before writing the result atomically.
 */
#include <cstdio>
#include <ctime>

#include "base/encoding.h"
#include "base/json.h"
#include "base/rfc3339.h"
#include "base/semver.h"
#include "base/url.h"
#include "lomis_release_command.h"
#include "lomis_release_files.h"
#include "update/minisign.h"

namespace lomis::release {
namespace {

constexpr std::string_view kHelp =
    "Usage: lomis-release manifest -o MANIFEST --version VERSION --platform KEY\n"
    "                              --url URL --signature SIGFILE\n"
    "                              [--notes TEXT] [--pub-date DATE]\n"
    "       lomis-release manifest --pubkey PUBFILE\n"
    "\n"
    "Writes or updates a static release manifest (latest.json). Run it once per\n"
    "platform of a release: entries of other platforms are kept while the version\n"
    "stays the same; a new version starts a new manifest, so that no platform is\n"
    "left pointing at an older release's archive.\n"
    "\n"
    "  -o MANIFEST        the manifest file to write or update\n"
    "  --version VERSION  the release's semantic version (a leading \"v\" is dropped)\n"
    "  --platform KEY     the platform key, for example linux-x86_64 or darwin-aarch64-app\n"
    "  --url URL          where the update archive is downloaded from\n"
    "  --signature FILE   the archive's minisign signature file (written by sign)\n"
    "  --notes TEXT       release notes\n"
    "  --pub-date DATE    RFC 3339 publication time (default: now, for a new version)\n"
    "\n"
    "  --pubkey PUBFILE   print the program's pubkey setting for a public key file\n";

// Views the characters as bytes for base64_encode, without copying.
std::span<const uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// UTC to whole seconds with a Z suffix; the 20 characters fit the 32-byte buffer.
std::string now_rfc3339() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

Status print_pubkey_setting(const std::string& path) {
  auto text = read_text_file(path);
  if (!text) return std::unexpected(text.error());
  if (auto key = parse_minisign_public_key(*text); !key) return fail(path + ": " + key.error().message);
  // The whole file, comment line included, is encoded, not only the key line.
  std::printf("%s\n", base64_encode(as_bytes(*text)).c_str());
  return {};
}

Result<OrderedJson> read_existing_manifest(const std::string& path) {
  // A missing manifest starts as an empty object, so the first platform of a release creates the
  // file.
  if (!file_exists(path)) return OrderedJson::object();
  auto text = read_text_file(path);
  if (!text) return std::unexpected(text.error());
  // Parsed without exceptions: malformed text comes back as a discarded value, checked next.
  OrderedJson manifest = OrderedJson::parse(*text, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return fail(path + " is not a JSON object");
  return manifest;
}

Status write_manifest(const ParsedOptions& options) {
  // Every input is checked before the manifest is read, so a bad option leaves the file as it was.
  for (const char* name : {"-o", "--version", "--platform", "--url", "--signature"}) {
    if (!options.has(name)) return fail(std::string("option ") + name + " is required");
  }
  const std::string& path = *options.value("-o");
  std::string_view version_text = *options.value("--version");
  while (version_text.starts_with('v')) version_text.remove_prefix(1);
  auto version = SemVer::parse(version_text);
  if (!version) return fail("--version: " + version.error().message);
  const std::string& platform = *options.value("--platform");
  if (platform.empty()) return fail("--platform: the platform key is empty");
  const std::string& url = *options.value("--url");
  if (auto parsed = Url::parse(url); !parsed) return fail("--url: " + parsed.error().message);
  if (const std::string* date = options.value("--pub-date")) {
    if (auto parsed = parse_rfc3339(*date); !parsed) return fail("--pub-date: " + parsed.error().message);
  }
  const std::string& signature_path = *options.value("--signature");
  auto signature_text = read_text_file(signature_path);
  if (!signature_text) return std::unexpected(signature_text.error());
  if (auto parsed = parse_minisign_signature(*signature_text); !parsed) {
    return fail(signature_path + ": " + parsed.error().message);
  }

  auto manifest = read_existing_manifest(path);
  if (!manifest) return std::unexpected(manifest.error());
  const std::string version_string = version->to_string();
  // Compared in SemVer's own string form, so v1.2.0 and 1.2.0 count as one release; any other
  // version drops every platform entry.
  const bool same_release = manifest->contains("version") && (*manifest)["version"] == version_string;
  if (!same_release) *manifest = OrderedJson::object();
  (*manifest)["version"] = version_string;
  // Notes not given keep the existing ones of the same release.
  if (const std::string* notes = options.value("--notes")) (*manifest)["notes"] = *notes;
  // An explicit date always wins; otherwise a same-release manifest keeps its date and only a
  // fresh one gets the current time.
  if (const std::string* date = options.value("--pub-date")) {
    (*manifest)["pub_date"] = *date;
  } else if (!manifest->contains("pub_date")) {
    (*manifest)["pub_date"] = now_rfc3339();
  }
  // A static manifest: top-level url and signature would only mislead.
  manifest->erase("url");
  manifest->erase("signature");
  // A platforms value that is not an object is replaced by an empty one.
  if (!manifest->contains("platforms") || !(*manifest)["platforms"].is_object()) {
    (*manifest)["platforms"] = OrderedJson::object();
  }
  (*manifest)["platforms"][platform] = {{"signature", base64_encode(as_bytes(*signature_text))}, {"url", url}};

  // Two-space indentation plus a final newline.
  if (auto written = write_file_atomically(path, manifest->dump(2) + "\n", 0644); !written) return written;
  std::printf("%s: version %s, platform %s %s\n", path.c_str(), version_string.c_str(), platform.c_str(),
              same_release ? "updated" : "written");
  return {};
}

Status manifest(const ParsedOptions& options) {
  if (!options.positional.empty()) return fail("unexpected argument " + options.positional.front());
  if (const std::string* pubkey = options.value("--pubkey")) {
    // values holds only options that take a value, so this count includes --pubkey itself.
    if (options.values.size() != 1) return fail("--pubkey takes no other option");
    return print_pubkey_setting(*pubkey);
  }
  return write_manifest(options);
}

}  // namespace

Command manifest_command() {
  return {.name = "manifest",
          .summary = "write or update latest.json, or print the pubkey setting of a key",
          .help = kHelp,
          .options = {.with_value = {"-o", "--version", "--platform", "--url", "--signature", "--notes", "--pub-date",
                                     "--pubkey"}},
          .run = manifest};
}

}  // namespace lomis::release
