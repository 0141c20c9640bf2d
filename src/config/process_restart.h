#pragma once
// Starting the application again: which program to start, with which arguments, and
// starting it as a child that outlives this process.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace lomis {

// The program a restart starts for a process running `running_executable`: inside a bundle
// (the executable sits in "Contents/MacOS") the executable that the bundle's Info.plist
// declares under "CFBundleExecutable", in that same directory; otherwise, or when the
// bundle declares none that can be used, the running executable itself.
std::filesystem::path restart_program(const std::filesystem::path& running_executable);

// The new instance gets the arguments the process was started with, less the program path.
std::vector<std::string> restart_arguments(const std::vector<std::string>& start_arguments);

// Starts `program` with `arguments` (argv[0] is the program path) as a child that nobody
// waits for. Errors: "cannot start <program>: <reason>".
Status spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Starts the new instance and ends this process with status 0, whether or not the start
// worked; with no executable path it starts nothing. Never returns.
[[noreturn]] void perform_restart(const std::optional<std::string>& running_executable,
                                  const std::vector<std::string>& start_arguments);

// Ends the process with `code` at once, after flushing the standard streams. Task threads
// may still be running, so no static destructors run under them.
[[noreturn]] void end_process(int code);

}  // namespace lomis
