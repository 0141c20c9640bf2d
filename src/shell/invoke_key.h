#pragma once
// The per-run invoke key: every page call must carry it, so a page can only call in when
// the shell injected the bridge into it.

#include <string>

#include "base/result.h"

namespace lomis {

// 16 bytes from the operating system's entropy source, Z85-encoded (20 characters).
Result<std::string> make_invoke_key();

}  // namespace lomis
