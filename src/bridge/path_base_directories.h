#pragma once
// The base directories the page names by number, and where each one is on macOS and on
// Linux. Both tables are data; the platform is a value, so either can be asked anywhere.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "bridge/path_environment.h"

namespace lomis {

inline constexpr const char* kUnknownPathText = "unknown path";

// The numbers are the page's codes.
enum class BaseDirectory : uint32_t {
  audio = 1,
  cache = 2,
  config = 3,
  data = 4,
  local_data = 5,
  document = 6,
  download = 7,
  picture = 8,
  public_share = 9,
  video = 10,
  resource = 11,
  temp = 12,
  app_config = 13,
  app_data = 14,
  app_local_data = 15,
  app_cache = 16,
  app_log = 17,
  desktop = 18,
  executable = 19,
  font = 20,
  home = 21,
  runtime = 22,
  template_ = 23,
};

inline constexpr uint32_t kFirstBaseDirectoryCode = 1;
inline constexpr uint32_t kLastBaseDirectoryCode = 23;

std::optional<BaseDirectory> base_directory_from_code(uint32_t code);

enum class PathPlatform { macos, linux };

// The platform this program was built for.
constexpr PathPlatform build_path_platform() {
#ifdef __APPLE__
  return PathPlatform::macos;
#else
  return PathPlatform::linux;
#endif
}

struct BaseDirectoryContext {
  PathEnvironment environment;
  // The bundle identifier, added under the App* directories.
  std::string identifier;
  PathPlatform platform = build_path_platform();
};

// The absolute folder of `directory`, or "unknown path" when it has none here or its
// anchor (home, runtime folder, executable) cannot be found.
Result<std::string> resolve_base_directory(BaseDirectory directory, const BaseDirectoryContext& context);

}  // namespace lomis
