#pragma once
// The growing buffer that holds a downloaded archive in memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lomis {

// Makes room for at least `size` bytes. A large buffer is asked to be backed by huge
// pages where the system offers them: touching a 100 MB buffer 4 KiB at a time costs
// more than receiving it.
void reserve_download_buffer(std::vector<uint8_t>& bytes, size_t size);

// Appends, growing the buffer by doubling.
void append_to_download_buffer(std::vector<uint8_t>& bytes, std::span<const uint8_t> piece);

}  // namespace lomis
