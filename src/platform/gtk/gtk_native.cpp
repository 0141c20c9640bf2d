/*
 * Picks the GTK implementation as this build's native platform.
 */
#include "platform/gtk/gtk_platform.h"
#include "platform/native.h"

namespace lomis::platform {

std::unique_ptr<Platform> make_native_platform() { return make_gtk_platform(); }

}  // namespace lomis::platform
