#pragma once
// Reading inputs and writing outputs of lomis-release. Outputs appear whole
// or not at all, so a failed run never leaves half a key or manifest behind.

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace lomis::release {

Result<std::string> read_text_file(const std::string& path);

// A whole file mapped read-only: archives can be large.
class MappedFile {
 public:
  static Result<MappedFile> open(const std::string& path);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile();
  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  MappedFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Writes through a temporary file beside `path`, then renames it over `path`.
Status write_file_atomically(const std::string& path, std::string_view content, mode_t mode);

bool file_exists(const std::string& path);

}  // namespace lomis::release
