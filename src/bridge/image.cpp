#include "bridge/image.h"

#include <limits>
#include <string>

#include "bridge/command_args.h"

namespace lomis {

Result<Image> make_image(std::vector<uint8_t> rgba, uint32_t width, uint32_t height) {
  // width * height fits 64 bits for any two u32s; the byte count is compared per pixel so
  // that nothing is multiplied past that.
  const uint64_t pixels = static_cast<uint64_t>(width) * height;
  if (rgba.size() % 4 != 0 || rgba.size() / 4 != pixels) {
    const std::string needed = pixels <= std::numeric_limits<uint64_t>::max() / 4 ? std::to_string(pixels * 4)
                                                                                 : "more than 2^64";
    return fail("RGBA data of " + std::to_string(rgba.size()) + " bytes does not fit a " + std::to_string(width) +
                "x" + std::to_string(height) + " image, which needs " + needed + " bytes (4 per pixel)");
  }
  return Image{width, height, std::move(rgba)};
}

Result<std::vector<uint8_t>> bytes_from_json(const OrderedJson& value) {
  if (!value.is_array()) return fail(CommandArgs::invalid_type(value, "a sequence of bytes"));
  std::vector<uint8_t> bytes;
  bytes.reserve(value.size());
  for (const OrderedJson& element : value) {
    if (!element.is_number_integer()) return fail(CommandArgs::invalid_type(element, "u8"));
    // Whole numbers arrive stored signed or unsigned; only the value counts.
    const bool in_range = element.is_number_unsigned() ? element.get<uint64_t>() <= 255
                                                       : element.get<int64_t>() >= 0 && element.get<int64_t>() <= 255;
    if (!in_range) return fail("invalid value: integer `" + to_json_text(element) + "`, expected u8");
    bytes.push_back(static_cast<uint8_t>(element.get<int64_t>()));
  }
  return bytes;
}

}  // namespace lomis
