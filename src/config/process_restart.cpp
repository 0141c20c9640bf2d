#include "config/process_restart.h"

#include <signal.h>
#include <spawn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/property_list.h"

extern char** environ;

namespace lomis {

namespace {

// A declared name is a file name in the MacOS directory; anything that would reach
// outside it is not used.
bool is_plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::optional<std::string> declared_executable(const std::filesystem::path& contents) {
  auto plist = read_property_list(contents / "Info.plist");
  if (!plist || !plist->is_object()) return std::nullopt;
  auto it = plist->find("CFBundleExecutable");
  if (it == plist->end() || !it->is_string()) return std::nullopt;
  std::string name = it->get<std::string>();
  if (!is_plain_file_name(name)) return std::nullopt;
  return name;
}

}  // namespace

std::filesystem::path restart_program(const std::filesystem::path& running_executable) {
  std::filesystem::path macos = running_executable.parent_path();
  std::filesystem::path contents = macos.parent_path();
  if (macos.filename() == "MacOS" && contents.filename() == "Contents") {
    if (auto name = declared_executable(contents)) return macos / *name;
  }
  return running_executable;
}

std::vector<std::string> restart_arguments(const std::vector<std::string>& start_arguments) {
  if (start_arguments.empty()) return {};
  return {start_arguments.begin() + 1, start_arguments.end()};
}

Status spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::string path = program.string();
  std::vector<char*> argv;
  argv.push_back(path.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // The new instance starts with the signal state of a fresh process, not with whatever
  // the event loop or the task threads had blocked or ignored.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t child = 0;
  int error = posix_spawn(&child, path.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return fail("cannot start " + path + ": " + std::strerror(error));
  return {};
}

void perform_restart(const std::optional<std::string>& running_executable,
                     const std::vector<std::string>& start_arguments) {
  if (running_executable) {
    // Nothing can be reported any more: the old instance ends either way.
    (void)spawn_detached(restart_program(*running_executable), restart_arguments(start_arguments));
  }
  end_process(0);
}

void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace lomis
