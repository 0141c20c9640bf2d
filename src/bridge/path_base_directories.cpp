/*
 * Maps each base directory code to a per-platform rule and builds the absolute folder from it. A
 * rule names an anchor folder taken from the environment, a relative part, whether the app
 * identifier is added, and a tail. resolve_base_directory picks the macOS or Linux table by the
 * context's platform and indexes it by code minus the first code. It then asks anchor_folder for
 * the anchor, trims trailing slashes and appends the parts in that order. Static asserts keep each
 * table at one row per code in code order, which that indexing relies on.
 */
#include "bridge/path_base_directories.h"

#include <filesystem>
#include <span>

#include "bridge/path_user_dirs.h"

namespace lomis {
namespace {

// What a directory is found under.
enum class Anchor {
  none,         // no such folder on this platform
  home,         // $HOME
  user_dir,     // a desktop user folder (kUserDirs)
  config_home,  // $XDG_CONFIG_HOME or ~/.config
  data_home,    // $XDG_DATA_HOME or ~/.local/share
  cache_home,   // $XDG_CACHE_HOME or ~/.cache
  runtime,      // $XDG_RUNTIME_DIR
  temp,         // $TMPDIR or /tmp
  executable,   // the folder holding the running executable
  bundle_resources,  // a bundle's Contents/Resources beside Contents/MacOS
};

// anchor / relative / identifier (when asked for) / tail
struct DirectoryRule {
  BaseDirectory directory;
  Anchor anchor;
  // append_part skips empty parts, so a rule without a relative part or tail adds nothing for it.
  std::string_view relative = {};
  bool with_identifier = false;
  std::string_view tail = {};
};

// The desktop's user folders: their key in user-dirs.dirs and their folder under $HOME
// when the file does not name them.
struct UserDirRule {
  BaseDirectory directory;
  std::string_view key;
  std::string_view default_name;
};

using enum BaseDirectory;

// Rows must stay in code order because resolution picks a row by position; app_log (code 17) is
// row 16 and gives $HOME/Library/Logs/<identifier>.
constexpr DirectoryRule kMacosRules[] = {
    {audio, Anchor::home, "Music"},
    {cache, Anchor::home, "Library/Caches"},
    {config, Anchor::home, "Library/Application Support"},
    {data, Anchor::home, "Library/Application Support"},
    {local_data, Anchor::home, "Library/Application Support"},
    {document, Anchor::home, "Documents"},
    {download, Anchor::home, "Downloads"},
    {picture, Anchor::home, "Pictures"},
    {public_share, Anchor::home, "Public"},
    {video, Anchor::home, "Movies"},
    {resource, Anchor::bundle_resources},
    {temp, Anchor::temp},
    {app_config, Anchor::home, "Library/Application Support", true},
    {app_data, Anchor::home, "Library/Application Support", true},
    {app_local_data, Anchor::home, "Library/Application Support", true},
    {app_cache, Anchor::home, "Library/Caches", true},
    {app_log, Anchor::home, "Library/Logs", true},
    {desktop, Anchor::home, "Desktop"},
    {executable, Anchor::none},
    {font, Anchor::home, "Library/Fonts"},
    {home, Anchor::home},
    {runtime, Anchor::none},
    {template_, Anchor::none},
};

// Linux app folders sit directly under their XDG base: app_log gives
// $XDG_DATA_HOME/<identifier>/logs, or $HOME/.local/share/<identifier>/logs when that variable is
// unset or relative.
constexpr DirectoryRule kLinuxRules[] = {
    {audio, Anchor::user_dir},
    {cache, Anchor::cache_home},
    {config, Anchor::config_home},
    {data, Anchor::data_home},
    {local_data, Anchor::data_home},
    {document, Anchor::user_dir},
    {download, Anchor::user_dir},
    {picture, Anchor::user_dir},
    {public_share, Anchor::user_dir},
    {video, Anchor::user_dir},
    {resource, Anchor::executable},
    {temp, Anchor::temp},
    {app_config, Anchor::config_home, {}, true},
    {app_data, Anchor::data_home, {}, true},
    {app_local_data, Anchor::data_home, {}, true},
    {app_cache, Anchor::cache_home, {}, true},
    {app_log, Anchor::data_home, {}, true, "logs"},
    {desktop, Anchor::user_dir},
    {executable, Anchor::home, ".local/bin"},
    {font, Anchor::data_home, "fonts"},
    {home, Anchor::home},
    {runtime, Anchor::runtime},
    {template_, Anchor::user_dir},
};

// Searched linearly by directory, so the order here does not matter; every Linux user_dir rule has
// a row.
constexpr UserDirRule kUserDirs[] = {
    {audio, "XDG_MUSIC_DIR", "Music"},
    {document, "XDG_DOCUMENTS_DIR", "Documents"},
    {download, "XDG_DOWNLOAD_DIR", "Downloads"},
    {picture, "XDG_PICTURES_DIR", "Pictures"},
    {public_share, "XDG_PUBLICSHARE_DIR", "Public"},
    {video, "XDG_VIDEOS_DIR", "Videos"},
    {desktop, "XDG_DESKTOP_DIR", "Desktop"},
    {template_, "XDG_TEMPLATES_DIR", "Templates"},
};

// Each table needs exactly one row per code; with codes starting at 1 that is 23 rows.
static_assert(std::size(kMacosRules) == kLastBaseDirectoryCode);
static_assert(std::size(kLinuxRules) == kLastBaseDirectoryCode);

// Checked at compile time so that row i holds code i + kFirstBaseDirectoryCode; a swapped or
// missing row fails the build rather than resolving the wrong folder.
constexpr bool rules_follow_codes(std::span<const DirectoryRule> rules) {
  for (size_t i = 0; i < rules.size(); ++i) {
    if (static_cast<uint32_t>(rules[i].directory) != i + kFirstBaseDirectoryCode) return false;
  }
  return true;
}
static_assert(rules_follow_codes(kMacosRules) && rules_follow_codes(kLinuxRules));

// Gives nullopt when the executable path is unknown or has no folder part, such as a bare file
// name.
std::optional<std::string> executable_folder(const PathEnvironment& environment) {
  if (environment.executable_path.empty()) return std::nullopt;
  std::filesystem::path folder = std::filesystem::path(environment.executable_path).parent_path();
  if (folder.empty()) return std::nullopt;
  return folder.string();
}

// A bundle keeps its resources in Contents/Resources beside the executable's
// Contents/MacOS; outside a bundle the executable's own folder serves.
std::optional<std::string> bundle_resources_folder(const PathEnvironment& environment) {
  std::optional<std::string> folder = executable_folder(environment);
  if (!folder) return std::nullopt;
  std::filesystem::path macos_folder(*folder);
  // For example, /Apps/X.app/Contents/MacOS gives /Apps/X.app/Contents/Resources, while /usr/bin
  // is answered unchanged.
  if (macos_folder.filename() == "MacOS" && macos_folder.parent_path().filename() == "Contents") {
    return (macos_folder.parent_path() / "Resources").string();
  }
  return folder;
}

// Without an absolute HOME there is no answer, even when the user-folder file would name the
// folder.
std::optional<std::string> user_dir(BaseDirectory directory, const PathEnvironment& environment) {
  std::optional<std::string> home = environment.absolute_variable("HOME");
  if (!home) return std::nullopt;
  for (const UserDirRule& rule : kUserDirs) {
    if (rule.directory != directory) continue;
    if (environment.user_dirs_file) {
      // When the file is missing or yields nothing for the key, the default name under HOME is
      // used, e.g. XDG_VIDEOS_DIR falls back to $HOME/Videos.
      if (auto named = user_dir_from_file(*environment.user_dirs_file, rule.key, *home)) return named;
    }
    return *home + "/" + std::string(rule.default_name);
  }
  // Reached only for a directory with no row in kUserDirs.
  return std::nullopt;
}

// Each anchor gives a folder or nullopt; unset or relative variables count as missing.
std::optional<std::string> anchor_folder(const DirectoryRule& rule, const PathEnvironment& environment) {
  switch (rule.anchor) {
    case Anchor::none:
      return std::nullopt;
    case Anchor::home:
      return environment.absolute_variable("HOME");
    case Anchor::user_dir:
      return user_dir(rule.directory, environment);
    case Anchor::config_home:
      return environment.xdg_base("XDG_CONFIG_HOME", ".config");
    case Anchor::data_home:
      return environment.xdg_base("XDG_DATA_HOME", ".local/share");
    case Anchor::cache_home:
      return environment.xdg_base("XDG_CACHE_HOME", ".cache");
    case Anchor::runtime:
      return environment.absolute_variable("XDG_RUNTIME_DIR");
    case Anchor::temp:
      // An unset or relative TMPDIR still yields a folder, so temp never fails.
      return environment.absolute_variable("TMPDIR").value_or("/tmp");
    case Anchor::executable:
      return executable_folder(environment);
    case Anchor::bundle_resources:
      return bundle_resources_folder(environment);
  }
  // Reached only for a value outside the named anchors.
  return std::nullopt;
}

// The path must not be empty because back() is read; the separator is added only when the path
// does not already end in one.
void append_part(std::string& path, std::string_view part) {
  if (part.empty()) return;
  if (path.back() != '/') path += '/';
  path += part;
}

}  // namespace

// Codes 1 to 23 map directly to the enum; 0 and anything above 23 give nullopt.
std::optional<BaseDirectory> base_directory_from_code(uint32_t code) {
  if (code < kFirstBaseDirectoryCode || code > kLastBaseDirectoryCode) return std::nullopt;
  return static_cast<BaseDirectory>(code);
}

Result<std::string> resolve_base_directory(BaseDirectory directory, const BaseDirectoryContext& context) {
  // Any platform other than macOS uses the Linux table.
  std::span<const DirectoryRule> rules = context.platform == PathPlatform::macos ? std::span(kMacosRules)
                                                                                   : std::span(kLinuxRules);
  // The index is not range-checked, so directory must be a named enumerator, as
  // base_directory_from_code returns.
  const DirectoryRule& rule = rules[static_cast<uint32_t>(directory) - kFirstBaseDirectoryCode];
  std::optional<std::string> folder = anchor_folder(rule, context.environment);
  if (!folder) return fail(kUnknownPathText);
  // Trailing separators in the environment would otherwise double the next "/".
  while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
  append_part(*folder, rule.relative);
  if (rule.with_identifier) {
    // App directories need an identifier; an empty one answers unknown path instead of the shared
    // parent folder.
    if (context.identifier.empty()) return fail(kUnknownPathText);
    append_part(*folder, context.identifier);
  }
  // For example, on Linux app_log with XDG_DATA_HOME="/d/" and identifier "id": "/d" becomes
  // "/d/id", then "/d/id/logs".
  append_part(*folder, rule.tail);
  return *folder;
}

}  // namespace lomis
