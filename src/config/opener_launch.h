#pragma once
// Starting the desktop's launcher programs for the opener: each argument is handed to the
// program as one element of its argument vector, never through a shell, and the program
// sees the null device as its standard input, output and error.

#include <string>
#include <vector>

#include "base/result.h"

namespace lomis {

// `arguments[0]` is the program: a path, or a name looked up in PATH.
using LauncherCommand = std::vector<std::string>;

// Starts the command in a session of its own, as a grandchild that this process never
// waits for, and returns once it runs. Errors: "cannot start <program>: <reason>".
Status launch_detached(const LauncherCommand& command);

// Runs the command and waits for it. A non-zero end is an error:
// "Launcher \"gtk4-launch\" \"app\" \"https://x\" failed with exit status: 1" (or
// "... failed with signal: 9"); a command that cannot start is "cannot start ...".
Status launch_and_wait(const LauncherCommand& command);

// The command line as the error texts show it: every argument in double quotes, with
// quotes and backslashes escaped, separated by spaces.
std::string command_line_text(const LauncherCommand& command);

}  // namespace lomis
