/*
 * Starts a program, or this test binary again under `--child <scenario>`, and waits for it under a
 * deadline. The child's environment is the parent's with the requested names replaced or removed.
 * When output is captured, stdout and stderr come back through pipes that `CapturedStreams` drains
 * with poll until both reach end of file. `run_program` forks, execs, then loops: it reads, calls
 * `while_waiting` or sleeps, and reaps the child without blocking. It stops once the child has
 * exited and both streams are closed, or when the deadline passes.
 */
#include "child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

extern char** environ;

namespace lomis::testing {
namespace {

using namespace std::chrono_literals;

// Drops each inherited entry whose name appears in `changes`, then appends the changes that carry
// a value; for example, {"HOME": "/tmp", "DISPLAY": nullopt} replaces HOME and leaves DISPLAY out.
// An entry with no '=' makes `find` return npos, so its whole text is taken as the name.
std::vector<std::string> changed_environment(const EnvironmentChanges& changes) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    if (!changes.contains(name)) result.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value) result.push_back(name + "=" + *value);
  }
  return result;
}

// The pointers point into the strings' own buffers, so `texts` must outlive them and stay
// unchanged; the trailing nullptr is the terminator that execve needs.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The read ends of the child's output and error streams while they are open.
class CapturedStreams {
 public:
  CapturedStreams(int output, int errors, ChildResult& result)
      : streams_{{output, POLLIN, 0}, {errors, POLLIN, 0}}, sinks_{&result.output, &result.errors} {}
  ~CapturedStreams() {
    for (pollfd& stream : streams_) {
      if (stream.fd >= 0) close(stream.fd);
    }
  }
  CapturedStreams(const CapturedStreams&) = delete;
  CapturedStreams& operator=(const CapturedStreams&) = delete;

  bool open() const { return streams_[0].fd >= 0 || streams_[1].fd >= 0; }

  // Reads what arrives within `wait`; a stream closes at its end.
  void read_for(std::chrono::milliseconds wait) {
    // On a poll failure other than EINTR, both streams are closed so the caller's loop can end;
    // poll skips entries whose fd is negative.
    if (poll(streams_, 2, static_cast<int>(wait.count())) < 0 && errno != EINTR) {
      for (pollfd& stream : streams_) close_stream(stream);
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // POLLHUP is included so that a writer hanging up leads to a read of 0, which closes the
      // stream.
      if (streams_[i].fd < 0 || (streams_[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[4096];
      ssize_t n = read(streams_[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks_[i]->append(buffer, static_cast<size_t>(n));
      } else {
        // Reaches here both at end of file (n == 0) and on a read error (n < 0); either way the
        // stream stops being polled.
        close_stream(streams_[i]);
      }
    }
  }

 private:
  static void close_stream(pollfd& stream) {
    if (stream.fd >= 0) close(stream.fd);
    stream.fd = -1;
  }

  pollfd streams_[2];
  std::string* sinks_[2];
};

}  // namespace

int child_or_tests_main(int argc, char** argv, std::span<const ChildScenario> scenarios) {
  // Needs at least `--child` and a name; an unknown name exits with 2, and anything else runs the
  // tests.
  if (argc >= 3 && std::string_view(argv[1]) == "--child") {
    for (const ChildScenario& scenario : scenarios) {
      if (scenario.name == argv[2]) return scenario.run();
    }
    std::fprintf(stderr, "no child scenario named %s\n", argv[2]);
    return 2;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

ChildResult run_program(const ProgramRun& run) {
  ChildResult result;
  // An empty command returns the default result, with exit_code -1 and nothing captured.
  if (run.command.empty()) return result;
  std::vector<std::string> env_strings = changed_environment(run.environment);
  std::vector<char*> envp = pointers_to(env_strings);
  // The command is copied because `pointers_to` needs writable strings and `run` is const.
  std::vector<std::string> command = run.command;
  std::vector<char*> argv = pointers_to(command);

  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (run.capture_output) {
    // With O_CLOEXEC the pipe ends close at exec; the copies made by dup2 in the child do not
    // carry the flag, so only its stdout and stderr stay connected.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
      close(out_pipe[0]);
      close(out_pipe[1]);
      return result;
    }
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (run.capture_output) {
      dup2(out_pipe[1], STDOUT_FILENO);
      dup2(err_pipe[1], STDERR_FILENO);
    }
    // argv[0] is used as a path as it stands, with no PATH search. `_exit(127)` ends a child whose
    // exec failed without running the forked copy's exit handlers.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (run.capture_output) {
    // The parent closes its write ends so that reads see end of file once the child, and any
    // process it passed the streams on to, has closed them.
    close(out_pipe[1]);
    close(err_pipe[1]);
  }
  // This is built before the fork-failure check so the read ends are closed on that path too;
  // without capture both fds are -1 and `open()` is false from the start.
  CapturedStreams streams(out_pipe[0], err_pipe[0], result);
  if (pid < 0) return result;

  auto deadline = std::chrono::steady_clock::now() + run.timeout;
  int status = 0;
  bool ended = false;
  // Keeps reading after the child has exited while any other process still holds the captured
  // streams.
  while (!ended || streams.open()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      // The child is killed only if it has not been reaped; the blocking waitpid below then reaps
      // it, and because a killed child did not exit normally, exit_code stays -1.
      if (!ended) kill(pid, SIGKILL);
      break;
    }
    // When `while_waiting` is set, poll does not block, so the callback sets the pace of the loop.
    if (streams.open()) streams.read_for(run.while_waiting ? 0ms : 20ms);
    if (run.while_waiting) {
      run.while_waiting();
    } else if (!streams.open()) {
      std::this_thread::sleep_for(20ms);
    }
    if (!ended) ended = waitpid(pid, &status, WNOHANG) == pid;
  }
  if (!ended) waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

ChildResult run_child(const std::string& scenario, const EnvironmentChanges& environment,
                      std::chrono::milliseconds timeout) {
  // /proc/self/exe is the path of this running binary.
  return run_program(
      {.command = {"/proc/self/exe", "--child", scenario}, .environment = environment, .timeout = timeout});
}

}  // namespace lomis::testing
