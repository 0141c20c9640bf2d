#pragma once
// The GTK 4 + WebKitGTK 6.0 backend of the platform layer.

#include <memory>
#include <string>

#include "platform/platform.h"

namespace lomis::platform {

struct GtkPlatformOptions {
  std::string application_id = "com.lomis.desktop";
};

std::unique_ptr<Platform> make_gtk_platform(GtkPlatformOptions options = {});

}  // namespace lomis::platform
