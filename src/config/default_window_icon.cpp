/*
 * Hands out the built-in 32 x 32 RGBA window icon as a view over generated constant pixel data,
 * without copying it.
 */
#include "config/default_window_icon.h"

namespace lomis::generated {
// Decoded from packaging/icons/32x32.png by the build (tools/embed_rgba.cpp).
extern const uint32_t kDefaultWindowIconRgbaWidth;
extern const uint32_t kDefaultWindowIconRgbaHeight;
extern const uint8_t kDefaultWindowIconRgba[4096];
}  // namespace lomis::generated

namespace lomis {

// The pixel array must hold 32 x 32 pixels at 4 bytes each, 4096 bytes.
static_assert(sizeof(generated::kDefaultWindowIconRgba) == 32 * 32 * 4);

DefaultWindowIcon DefaultWindowIcon::built_in() {
  return DefaultWindowIcon{
      .width = generated::kDefaultWindowIconRgbaWidth,
      .height = generated::kDefaultWindowIconRgbaHeight,
      .rgba = std::span<const uint8_t>(generated::kDefaultWindowIconRgba),
  };
}

}  // namespace lomis
