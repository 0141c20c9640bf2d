/*
 * Writes the message and a newline in one fwrite, flushes, then exits at once.
 */
#include "shell/panic.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lomis {

void panic(std::string_view message) {
  std::string line(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::_Exit(kPanicExitStatus);
}

}  // namespace lomis
