/*
 * Builds the updater's error texts that carry a variable part: a platform key, the list of keys
 * tried, or the date parser's reason.
 */
#include "update/update_check_errors.h"

namespace lomis {

std::string target_platform_not_found_error(std::string_view key) {
  return "the platform `" + std::string(key) + "` was not found in the response `platforms` object";
}

std::string fallback_platforms_not_found_error(const std::vector<std::string>& keys) {
  // Each key is quoted and the keys are comma-separated, so {"a", "b"} gives ["a", "b"] and an
  // empty list gives [].
  std::string list = "[";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) list += ", ";
    list += "\"" + keys[i] + "\"";
  }
  list += "]";
  return "None of the fallback platforms `" + list + "` were found in the response `platforms` object";
}

std::string invalid_pub_date_error(std::string_view reason) {
  return "invalid value for `pub_date`: " + std::string(reason);
}

}  // namespace lomis
