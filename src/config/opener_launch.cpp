#include "config/opener_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace lomis {

namespace {

std::string cannot_start(const std::string& program, int error) {
  return "cannot start " + program + ": " + std::strerror(error);
}

// PATH is searched here, before forking: the child may only make async-signal-safe calls.
Result<std::string> resolve_program(const std::string& program) {
  if (program.empty()) return fail(cannot_start(program, ENOENT));
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = directories.find(':');
    std::string directory(directories.substr(0, colon));
    std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    directories.remove_prefix(colon + 1);
  }
  return fail(cannot_start(program, ENOENT));
}

// The argument vector, built before forking for the same reason.
struct ArgumentVector {
  explicit ArgumentVector(const LauncherCommand& command) : texts(command) {
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
  }
  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

// In the child, before exec: a fresh signal state, the null device as standard streams and
// no descriptor of this process left open past exec. Reports a failed exec's errno on
// `report` and ends the child.
[[noreturn]] void exec_launcher(const std::string& path, char* const* argv, int report) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &defaults, nullptr);
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO) close(null);
  }
  close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  execv(path.c_str(), argv);
  int error = errno;
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

// The errno a child reported before its exec failed; nullopt once the exec took place
// (the close-on-exec pipe then reads as ended).
std::optional<int> read_exec_failure(int report) {
  int error = 0;
  ssize_t got = 0;
  do {
    got = read(report, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof error)) return error;
  return std::nullopt;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal: " + std::to_string(WTERMSIG(status));
  return "status: " + std::to_string(status);
}

}  // namespace

std::string command_line_text(const LauncherCommand& command) {
  std::string text;
  for (const std::string& argument : command) {
    if (!text.empty()) text += ' ';
    text += '"';
    for (char c : argument) {
      if (c == '"' || c == '\\') text += '\\';
      text += c;
    }
    text += '"';
  }
  return text;
}

namespace {

struct StartedLauncher {
  pid_t child;
  // The errno of a failed exec, reported through a pipe that a successful exec closes.
  std::optional<int> exec_failure;
};

// Starts the launcher as this process's child, or, when `detached`, in a session of its own
// behind a middle process that ends at once, so that the launcher is nobody's child here
// and this process never has to reap it. The child returned is the one to wait for.
Result<StartedLauncher> start_launcher(const LauncherCommand& command, bool detached) {
  if (command.empty()) return fail(cannot_start("", ENOENT));
  auto path = resolve_program(command[0]);
  if (!path) return std::unexpected(path.error());
  ArgumentVector argv(command);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return fail(cannot_start(command[0], errno));

  pid_t child = fork();
  if (child < 0) {
    int error = errno;
    close(report[0]);
    close(report[1]);
    return fail(cannot_start(command[0], error));
  }
  if (child == 0) {
    close(report[0]);
    if (detached) {
      pid_t grandchild = fork();
      if (grandchild < 0) {
        int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(1);
      }
      if (grandchild != 0) _exit(0);
      setsid();
    }
    exec_launcher(*path, argv.pointers.data(), report[1]);
  }
  close(report[1]);
  std::optional<int> failure = read_exec_failure(report[0]);
  close(report[0]);
  return StartedLauncher{child, failure};
}

}  // namespace

Status launch_detached(const LauncherCommand& command) {
  auto started = start_launcher(command, /*detached=*/true);
  if (!started) return std::unexpected(started.error());
  (void)wait_for(started->child);
  if (started->exec_failure) return fail(cannot_start(command[0], *started->exec_failure));
  return {};
}

Status launch_and_wait(const LauncherCommand& command) {
  auto started = start_launcher(command, /*detached=*/false);
  if (!started) return std::unexpected(started.error());
  int status = wait_for(started->child);
  if (started->exec_failure) return fail(cannot_start(command[0], *started->exec_failure));
  if (status < 0) return fail(cannot_start(command[0], ECHILD));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return fail("Launcher " + command_line_text(command) + " failed with " + describe_status(status));
}

}  // namespace lomis
