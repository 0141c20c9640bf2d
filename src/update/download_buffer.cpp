#include "update/download_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace lomis {
namespace {

// Below this, the page faults saved are not worth a system call.
constexpr size_t kHugePageThreshold = size_t{4} << 20;
constexpr size_t kFirstCapacity = size_t{64} << 10;

void advise_huge_pages(std::vector<uint8_t>& bytes) {
#ifdef MADV_HUGEPAGE
  if (bytes.capacity() < kHugePageThreshold) return;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(bytes.data());
  const uintptr_t first = (begin + page - 1) / page * page;
  const uintptr_t end = (begin + bytes.capacity()) / page * page;
  // Advice only: where it is refused, the buffer works the same, just slower to fill.
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)bytes;
#endif
}

}  // namespace

void reserve_download_buffer(std::vector<uint8_t>& bytes, size_t size) {
  if (size <= bytes.capacity()) return;
  bytes.reserve(size);
  advise_huge_pages(bytes);
}

void append_to_download_buffer(std::vector<uint8_t>& bytes, std::span<const uint8_t> piece) {
  const size_t needed = bytes.size() + piece.size();
  if (needed > bytes.capacity()) {
    reserve_download_buffer(bytes, std::max({needed, bytes.capacity() * 2, kFirstCapacity}));
  }
  bytes.insert(bytes.end(), piece.begin(), piece.end());
}

}  // namespace lomis
