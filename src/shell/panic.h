#pragma once
#include <string_view>

namespace lomis {

// Exit status of a process that ended in a fatal failure.
inline constexpr int kPanicExitStatus = 101;

// A fatal failure: writes `message` as one line on standard error and ends the process
// at once with kPanicExitStatus. No cleanup runs: the failure may have left native
// state half-built.
[[noreturn]] void panic(std::string_view message);

}  // namespace lomis
