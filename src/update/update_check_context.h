#pragma once
// Everything one update check needs, assembled for each check from the settings
// and, for checks a page starts, the page's overrides.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/semver.h"
#include "base/url.h"
#include "update/http_client.h"
#include "update/updater_settings.h"

namespace lomis {

// The platform this program was built for, as release manifests name it.
#if defined(__APPLE__)
inline constexpr std::string_view kBuildOsName = "darwin";
#elif defined(__linux__)
inline constexpr std::string_view kBuildOsName = "linux";
#elif defined(_WIN32)
inline constexpr std::string_view kBuildOsName = "windows";
#else
#error "no release platform name for this operating system"
#endif

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view kBuildArch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view kBuildArch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
inline constexpr std::string_view kBuildArch = "i686";
#elif defined(__arm__)
inline constexpr std::string_view kBuildArch = "armv7";
#else
#error "no release architecture name for this processor"
#endif

// The program is installed as one directory that an update replaces whole.
inline constexpr std::string_view kBuildBundleKind = "app";

struct UpdateCheckContext {
  SemVer current_version;
  std::vector<Url> endpoints;
  std::string os_name{kBuildOsName};
  std::string arch{kBuildArch};
  std::optional<std::string> bundle_kind{std::string(kBuildBundleKind)};
  // A page may ask for another platform's release.
  std::optional<std::string> target;
  HttpHeaders headers;
  // Time-out, proxy, no-proxy and the accept-invalid flags; carried into the download.
  HttpClientOptions client;
  // Any release whose version differs counts as an update, older ones too.
  bool allow_downgrades = false;
  std::string pubkey;
  // The installed directory that an update replaces, carried into the offer.
  std::filesystem::path bundle_path;
};

// Fails with kNoEndpointsError when the settings name no endpoint.
Result<UpdateCheckContext> make_update_check_context(const UpdaterSettings& settings, const SemVer& current_version,
                                                     std::filesystem::path bundle_path);

// The keys tried in a manifest's `platforms` when no target is given, the one with the bundle kind
// first: "linux-x86_64-app", then "linux-x86_64".
std::vector<std::string> fallback_platform_keys(const UpdateCheckContext& context);

// The target override, else the operating-system name.
std::string effective_target(const UpdateCheckContext& context);

}  // namespace lomis
