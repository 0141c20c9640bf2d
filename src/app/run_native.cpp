/*
 * Runs the program on the native platform, which outlives run_app, with default settings.
 */
#include "app/run.h"
#include "platform/native.h"

namespace lomis {

int run() {
  std::unique_ptr<platform::Platform> platform = platform::make_native_platform();
  return run_app(*platform, [] { return AppSettings(); });
}

}  // namespace lomis
