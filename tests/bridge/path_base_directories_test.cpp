/*
 * Tests that numbered base directories resolve from an explicit environment (variables, executable
 * path and the text of a user-dirs file) rather than from the running process, so every expected
 * folder can be a fixed string. Each test builds a PathEnvironment, wraps it in a
 * BaseDirectoryContext with the identifier and a platform, and compares resolve_base_directory's
 * folder, or its error message when there is none, against a table. The Linux tests also cover XDG
 * variables and the user-dirs file, whose line format user_dir_from_file checks directly.
 */
#include "bridge/path_base_directories.h"

#include <gtest/gtest.h>

#include <string>

#include "bridge/path_user_dirs.h"

namespace lomis {
namespace {

// Appended as the last component of every app_ directory, e.g. app_cache on macOS becomes
// "/Users/ada/Library/Caches/com.lomis.desktop".
constexpr const char* kIdentifier = "com.lomis.desktop";

// One row of an expected table; expected is compared as text through answer_of.
struct DirectoryCase {
  BaseDirectory directory;
  const char* expected;  // kUnknownPathText for none
};

// Flattens the result into one string so folders and failures share a table: success gives the
// folder, failure gives its error message, which the tables expect to equal kUnknownPathText.
std::string answer_of(BaseDirectory directory, const BaseDirectoryContext& context) {
  auto folder = resolve_base_directory(directory, context);
  return folder ? *folder : folder.error().message;
}

// Rows use EXPECT rather than ASSERT so one wrong row does not hide later ones; the directory's
// numeric code is streamed to identify the failing row.
void expect_table(const BaseDirectoryContext& context, const std::vector<DirectoryCase>& cases) {
  for (const DirectoryCase& c : cases) {
    EXPECT_EQ(answer_of(c.directory, context), c.expected) << "code " << static_cast<uint32_t>(c.directory);
  }
}

// The environment is taken by value and moved into the context; the platform is always Linux here.
BaseDirectoryContext linux_context(PathEnvironment environment) {
  return {.environment = std::move(environment), .identifier = kIdentifier, .platform = PathPlatform::linux};
}

using enum BaseDirectory;

// Codes are 1-based and closed at 23: 0 and 24 both give nullopt, and 14 is app_data, the code the
// group test sends.
TEST(BaseDirectoryCodes, OneToTwentyThreeAreTheDirectories) {
  EXPECT_EQ(base_directory_from_code(1), audio);
  EXPECT_EQ(base_directory_from_code(14), app_data);
  EXPECT_EQ(base_directory_from_code(23), template_);
  EXPECT_EQ(base_directory_from_code(0), std::nullopt);
  EXPECT_EQ(base_directory_from_code(24), std::nullopt);
}

// The executable sits at ".../Contents/MacOS/lomis", so resource is the sibling
// "Contents/Resources" of the bundle; executable, runtime and template_ have no folder on macOS.
TEST(MacosBaseDirectories, FoldersOfTheHomeFolderAndTheBundle) {
  PathEnvironment environment;
  environment.variables = {{"HOME", "/Users/ada"}};
  environment.executable_path = "/Applications/LOMIS.app/Contents/MacOS/lomis";
  BaseDirectoryContext context{.environment = environment, .identifier = kIdentifier, .platform = PathPlatform::macos};
  expect_table(context, {
                            {audio, "/Users/ada/Music"},
                            {cache, "/Users/ada/Library/Caches"},
                            {config, "/Users/ada/Library/Application Support"},
                            {data, "/Users/ada/Library/Application Support"},
                            {local_data, "/Users/ada/Library/Application Support"},
                            {document, "/Users/ada/Documents"},
                            {download, "/Users/ada/Downloads"},
                            {picture, "/Users/ada/Pictures"},
                            {public_share, "/Users/ada/Public"},
                            {video, "/Users/ada/Movies"},
                            {resource, "/Applications/LOMIS.app/Contents/Resources"},
                            {temp, "/tmp"},
                            {app_config, "/Users/ada/Library/Application Support/com.lomis.desktop"},
                            {app_data, "/Users/ada/Library/Application Support/com.lomis.desktop"},
                            {app_local_data, "/Users/ada/Library/Application Support/com.lomis.desktop"},
                            {app_cache, "/Users/ada/Library/Caches/com.lomis.desktop"},
                            {app_log, "/Users/ada/Library/Logs/com.lomis.desktop"},
                            {desktop, "/Users/ada/Desktop"},
                            {executable, kUnknownPathText},
                            {font, "/Users/ada/Library/Fonts"},
                            {home, "/Users/ada"},
                            {runtime, kUnknownPathText},
                            {template_, kUnknownPathText},
                        });

  // Outside a bundle the executable's own folder holds the resources.
  context.environment.executable_path = "/opt/lomis/lomis";
  // The trailing slash is dropped from TMPDIR: "/var/folders/xy/T/" resolves to
  // "/var/folders/xy/T".
  context.environment.variables["TMPDIR"] = "/var/folders/xy/T/";
  // With no ".app/Contents/MacOS" layout, resource falls back to the executable's parent folder.
  EXPECT_EQ(answer_of(resource, context), "/opt/lomis");
  EXPECT_EQ(answer_of(temp, context), "/var/folders/xy/T");
}

// With no XDG variables every folder derives from HOME; app_log is "logs" under the app data
// folder, unlike macOS's Library/Logs, and runtime stays unknown without XDG_RUNTIME_DIR.
TEST(LinuxBaseDirectories, XdgDefaultsUnderTheHomeFolder) {
  PathEnvironment environment;
  environment.variables = {{"HOME", "/home/ada"}};
  environment.executable_path = "/opt/lomis/bin/lomis";
  expect_table(linux_context(environment), {
                                               {audio, "/home/ada/Music"},
                                               {cache, "/home/ada/.cache"},
                                               {config, "/home/ada/.config"},
                                               {data, "/home/ada/.local/share"},
                                               {local_data, "/home/ada/.local/share"},
                                               {document, "/home/ada/Documents"},
                                               {download, "/home/ada/Downloads"},
                                               {picture, "/home/ada/Pictures"},
                                               {public_share, "/home/ada/Public"},
                                               {video, "/home/ada/Videos"},
                                               {resource, "/opt/lomis/bin"},
                                               {temp, "/tmp"},
                                               {app_config, "/home/ada/.config/com.lomis.desktop"},
                                               {app_data, "/home/ada/.local/share/com.lomis.desktop"},
                                               {app_local_data, "/home/ada/.local/share/com.lomis.desktop"},
                                               {app_cache, "/home/ada/.cache/com.lomis.desktop"},
                                               {app_log, "/home/ada/.local/share/com.lomis.desktop/logs"},
                                               {desktop, "/home/ada/Desktop"},
                                               {executable, "/home/ada/.local/bin"},
                                               {font, "/home/ada/.local/share/fonts"},
                                               {home, "/home/ada"},
                                               {runtime, kUnknownPathText},
                                               {template_, "/home/ada/Templates"},
                                           });
}

// Absolute XDG variables replace the HOME defaults, "/data/" is trimmed to "/data", and the
// relative XDG_CACHE_HOME leaves cache at "/home/ada/.cache".
TEST(LinuxBaseDirectories, XdgVariablesAndUserDirsFileTakePrecedence) {
  PathEnvironment environment;
  environment.variables = {
      {"HOME", "/home/ada"},
      {"XDG_CONFIG_HOME", "/cfg"},
      {"XDG_DATA_HOME", "/data/"},
      // Relative values are ignored.
      {"XDG_CACHE_HOME", "cache"},
      {"XDG_RUNTIME_DIR", "/run/user/1000"},
      {"TMPDIR", "/var/tmp"},
  };
  // Covers the file's rules: $HOME expands, spaces around the key and "=" are accepted, "$HOME/"
  // trims to the home folder, an unquoted value is ignored so video keeps its default, the later
  // PICTURES line wins and its escaped quotes are unescaped, and the DIRX key matches nothing so
  // download keeps its default.
  environment.user_dirs_file =
      "# written by xdg-user-dirs-update\n"
      "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n"
      "  XDG_DESKTOP_DIR = \"/srv/desk\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/\"\n"
      "XDG_VIDEOS_DIR=Films\n"
      "XDG_PICTURES_DIR=\"$HOME/Old\"\n"
      "XDG_PICTURES_DIR=\"$HOME/My \\\"Photos\\\"\"\n"
      "XDG_DOWNLOAD_DIRX=\"$HOME/Wrong\"\n";
  expect_table(linux_context(environment), {
                                               {config, "/cfg"},
                                               {app_config, "/cfg/com.lomis.desktop"},
                                               {data, "/data"},
                                               {app_log, "/data/com.lomis.desktop/logs"},
                                               {font, "/data/fonts"},
                                               {cache, "/home/ada/.cache"},
                                               {app_cache, "/home/ada/.cache/com.lomis.desktop"},
                                               {runtime, "/run/user/1000"},
                                               {temp, "/var/tmp"},
                                               {audio, "/home/ada/Tunes"},
                                               {desktop, "/srv/desk"},
                                               {document, "/home/ada"},
                                               {video, "/home/ada/Videos"},
                                               {picture, "/home/ada/My \"Photos\""},
                                               {download, "/home/ada/Downloads"},
                                           });
}

// A relative HOME counts as no home, so every home-based folder is unknown, including the
// user-dirs entry expanding $HOME and Linux's executable folder; with no executable path, resource
// is unknown too.
TEST(BaseDirectories, WithoutAHomeOrAnExecutableTheirFoldersAreUnknown) {
  PathEnvironment environment;
  environment.variables = {{"HOME", "relative/home"}, {"XDG_DATA_HOME", "/data"}};
  environment.user_dirs_file = "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n";
  BaseDirectoryContext context = linux_context(environment);
  for (BaseDirectory directory : {home, audio, config, app_cache, executable, resource}) {
    EXPECT_EQ(answer_of(directory, context), kUnknownPathText) << static_cast<uint32_t>(directory);
  }
  // app_data survives because the absolute XDG_DATA_HOME does not need the home folder; temp falls
  // back to "/tmp".
  EXPECT_EQ(answer_of(app_data, context), "/data/com.lomis.desktop");
  EXPECT_EQ(answer_of(temp, context), "/tmp");

  // On macOS, app_data lives under the home Library and ignores XDG_DATA_HOME, so it becomes
  // unknown.
  context.platform = PathPlatform::macos;
  EXPECT_EQ(answer_of(app_data, context), kUnknownPathText);
  EXPECT_EQ(answer_of(resource, context), kUnknownPathText);
}

// user_dir_from_file takes the file text, the key and the home folder, and gives nullopt unless a
// line is exactly KEY="value" with an absolute value or one starting "$HOME" followed by nothing
// or "/"; "$HOMEMusic", a relative value, an unclosed quote, a commented line and empty text all
// fail, and the last matching line wins.
TEST(UserDirsFile, NamesFoldersOnlyInItsOwnFormat) {
  struct Case {
    const char* text;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"XDG_MUSIC_DIR=\"$HOME/Music\"", "/home/ada/Music"},
      {"XDG_MUSIC_DIR=\"/mnt/music/\"", "/mnt/music"},
      {"XDG_MUSIC_DIR=\"$HOME\"", "/home/ada"},
      {"XDG_MUSIC_DIR=\"$HOMEMusic\"", std::nullopt},
      {"XDG_MUSIC_DIR=\"Music\"", std::nullopt},
      {"XDG_MUSIC_DIR=\"$HOME/Music", std::nullopt},
      {"#XDG_MUSIC_DIR=\"/mnt\"", std::nullopt},
      {"XDG_MUSIC_DIR=\"/a\"\nXDG_MUSIC_DIR=\"/b\"", "/b"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(user_dir_from_file(c.text, "XDG_MUSIC_DIR", "/home/ada"), c.folder) << c.text;
}

}  // namespace
}  // namespace lomis
