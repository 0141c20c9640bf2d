#pragma once
#include <memory>

#include "platform/platform.h"

namespace lomis::platform {

// The real backend of the platform this program is built for.
std::unique_ptr<Platform> make_native_platform();

}  // namespace lomis::platform
