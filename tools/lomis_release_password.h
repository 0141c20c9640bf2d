#pragma once
// Passwords for secret keys: typed at the terminal without echo, or read as
// the first line of standard input when that is not a terminal (scripts).

#include <string>

#include "base/result.h"

namespace lomis::release {

// A new password must not be empty and, at a terminal, is asked for twice.
Result<std::string> read_password(const std::string& prompt, bool new_password);

}  // namespace lomis::release
