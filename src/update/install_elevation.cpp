/*
 * Builds the elevated replacement script and runs it through pkexec. Every path passes through
 * shell_quote, so the script keeps its four or five fixed commands whatever the paths hold. Each
 * failing step removes the staged copy and exits 1; a failed final move first puts the previous
 * bundle back.
 */
#include "update/install_elevation.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

#include "update/install_files.h"

extern char** environ;

namespace lomis {

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // A quote closes the quoted word, adds an escaped quote and reopens the word: it's becomes
      // 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += "'";
  return quoted;
}

std::string elevated_replacement_command(const ElevatedReplacement& paths) {
  const std::string new_bundle = shell_quote(paths.new_bundle);
  const std::string bundle = shell_quote(paths.bundle_path);
  const std::string staged = shell_quote(paths.staged_path);
  const std::string previous = shell_quote(paths.previous_path);
  // The first move may copy across volumes; the others are renames within
  // the bundle's folder.
  const std::string give_owner =
      paths.owner.empty() ? "" : "chown -R -h " + shell_quote(paths.owner) + " " + staged + " || { rm -rf " + staged + "; exit 1; }\n";
  return "mv -f -T " + new_bundle + " " + staged + " || { rm -rf " + staged + "; exit 1; }\n" + give_owner + "mv -f -T " + bundle +
         " " + previous + " || { rm -rf " + staged + "; exit 1; }\n" + "mv -f -T " + staged + " " + bundle +
         " || { mv -f -T " + previous + " " + bundle + "; rm -rf " + staged + "; exit 1; }\n" + "rm -rf " + previous +
         "\n";
}

Status run_elevated_with_pkexec(const std::string& shell_command) {
  std::string program = "pkexec";
  std::string shell = "/bin/sh";
  std::string flag = "-c";
  std::string command = shell_command;
  // posix_spawnp takes mutable char pointers, so each argument lives in a local string; the
  // nullptr ends argv.
  std::vector<char*> arguments = {program.data(), shell.data(), flag.data(), command.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments.data(), environ);
  if (spawned != 0) return fail("Failed to start pkexec: " + errno_text(spawned));
  int status = 0;
  // Retries when a signal interrupts the wait, so an interruption alone is not reported as a
  // failure.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return fail("Failed to wait for pkexec: " + errno_text(errno));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  // pkexec's own codes: 126 when the user dismissed the authentication, 127
  // when not authorised.
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)) {
    return fail("The authentication was cancelled or refused");
  }
  // Any other exit code, or an end by signal, lands here.
  return fail("The elevated command failed");
}

}  // namespace lomis
