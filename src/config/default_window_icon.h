#pragma once
#include <cstdint>
#include <span>

namespace lomis {

// The 32 x 32 window icon: RGBA, 8 bits a channel, row by row from the top. The pixels
// live in the program's constant data and are lent, never copied.
struct DefaultWindowIcon {
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> rgba;

  static DefaultWindowIcon built_in();
};

}  // namespace lomis
