#pragma once
// The updater's own error texts, each written here once. Users read them in the
// "Update Error" dialog and pages receive them as rejections, so they do not change.

#include <string>
#include <string_view>
#include <vector>

namespace lomis {

inline constexpr std::string_view kNoEndpointsError = "Updater does not have any endpoints set.";
inline constexpr std::string_view kNoValidReleaseJsonError = "Could not fetch a valid release JSON from the remote";
inline constexpr std::string_view kInsecureEndpointError =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view kMissingUrlError = "the `url` field was not set on the updater response";
inline constexpr std::string_view kMissingSignatureError = "the `signature` field was not set on the updater response";

// `key` is the target the caller asked for.
std::string target_platform_not_found_error(std::string_view key);

// `keys` are the platform keys tried, in order.
std::string fallback_platforms_not_found_error(const std::vector<std::string>& keys);

// `reason` is the date parser's message.
std::string invalid_pub_date_error(std::string_view reason);

}  // namespace lomis
