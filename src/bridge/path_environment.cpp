/*
 * Gathers what path resolution needs from the running process: the HOME, TMPDIR and XDG variables
 * that are set, the user-folder file under the config home, and the executable's path. The
 * absolute_variable and xdg_base lookups work only on what was gathered. For that reason
 * of_process settles HOME, from the password database when needed, before it reads the user-folder
 * file.
 */
#include "bridge/path_environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace lomis {
namespace {

constexpr const char* kVariableNames[] = {
    "HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
};

// A session started without HOME (a service, sudo -i) still has a home folder.
std::optional<std::string> home_from_password_database() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when there is no fixed limit; a 16384-byte buffer is used then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // Answers nullopt on a lookup error or when the user has no entry.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_dir == nullptr || found->pw_dir[0] == '\0') return std::nullopt;
  return std::string(found->pw_dir);
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string running_executable() {
  std::error_code error;
  // A Linux link; where it cannot be read, the error leaves the path empty, which later counts as
  // unknown.
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace

std::optional<std::string> PathEnvironment::absolute_variable(const std::string& name) const {
  auto found = variables.find(name);
  if (found == variables.end() || !found->second.starts_with('/')) return std::nullopt;
  return found->second;
}

std::optional<std::string> PathEnvironment::xdg_base(const std::string& name, const std::string& under_home) const {
  if (auto value = absolute_variable(name)) return value;
  if (auto home = absolute_variable("HOME")) return *home + "/" + under_home;
  return std::nullopt;
}

PathEnvironment PathEnvironment::of_process() {
  PathEnvironment environment;
  for (const char* name : kVariableNames) {
    if (const char* value = std::getenv(name); value != nullptr) environment.variables[name] = value;
  }
  // Replaces a relative HOME as well as a missing one, since absolute_variable rejects both.
  if (!environment.absolute_variable("HOME")) {
    if (auto home = home_from_password_database()) environment.variables["HOME"] = *home;
  }
  std::optional<std::string> config_home = environment.xdg_base("XDG_CONFIG_HOME", ".config");
  // Read only after HOME is settled, because xdg_base may fall back to $HOME/.config; an
  // unreadable file leaves user_dirs_file empty.
  if (config_home) environment.user_dirs_file = read_file(*config_home + "/user-dirs.dirs");
  environment.executable_path = running_executable();
  return environment;
}

}  // namespace lomis
