#pragma once
// An image the page handed over as raw pixels: what the image group keeps as a resource
// and what menu icons are made of.

#include <cstdint>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace lomis {

// Four bytes per pixel (red, green, blue, alpha), rows from the top.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

// The image, or an error when `rgba` does not hold exactly width * height * 4 bytes.
Result<Image> make_image(std::vector<uint8_t> rgba, uint32_t width, uint32_t height);

// The bytes of a JSON array of integers 0 to 255 (how the page sends a Uint8Array); the
// error is the argument decoder's reason.
Result<std::vector<uint8_t>> bytes_from_json(const OrderedJson& value);

}  // namespace lomis
