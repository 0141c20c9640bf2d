/*
 * Reads a password from standard input, hiding it when input is a terminal; read_password adds the
 * rules for new passwords.
 */
#include "lomis_release_password.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace lomis::release {
namespace {

Result<std::string> read_line_from_stdin() {
  std::string line;
  if (!std::getline(std::cin, line)) return fail("no password on standard input");
  // Drops the carriage return of a CRLF line.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

Result<std::string> read_hidden_line(const std::string& prompt) {
  // Prompted on standard error, so standard output stays for the command's results.
  std::fprintf(stderr, "%s", prompt.c_str());
  std::fflush(stderr);
  termios saved{};
  const bool can_hide = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (can_hide) {
    termios hidden = saved;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards input typed before echo was turned off.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
  }
  auto line = read_line_from_stdin();
  if (can_hide) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // The Enter key was not echoed, so the newline is printed here.
  std::fprintf(stderr, "\n");
  return line;
}

}  // namespace

Result<std::string> read_password(const std::string& prompt, bool new_password) {
  const bool terminal = isatty(STDIN_FILENO) != 0;
  auto password = terminal ? read_hidden_line(prompt) : read_line_from_stdin();
  if (!password) return password;
  if (new_password && password->empty()) return fail("the password is empty (use -W for a key without a password)");
  // Input that is not a terminal is read once, without confirmation.
  if (terminal && new_password) {
    auto again = read_hidden_line("Password (again): ");
    if (!again) return again;
    if (*again != *password) return fail("the passwords do not match");
  }
  return password;
}

}  // namespace lomis::release
