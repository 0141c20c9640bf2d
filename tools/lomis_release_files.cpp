/*
 * Wraps the POSIX file calls of the release tool, turning each failure into an error that names
 * the operation, the path and the system's reason. MappedFile::open maps a whole regular file
 * read-only and the object unmaps it when destroyed; read_text_file copies such a mapping into a
 * string. write_file_atomically stages content in a temporary file beside the target, syncs it and
 * renames it into place.
 */
#include "lomis_release_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace lomis::release {
namespace {

// Reads errno when called, so callers build the error before any further call, such as close, can
// overwrite it.
std::unexpected<Error> fail_errno(const std::string& what, const std::string& path) {
  return fail(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

Result<std::string> read_text_file(const std::string& path) {
  auto mapped = MappedFile::open(path);
  if (!mapped) return std::unexpected(mapped.error());
  const auto bytes = mapped->bytes();
  return std::string(bytes.begin(), bytes.end());
}

Result<MappedFile> MappedFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail_errno("cannot read", path);
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const auto error = fail_errno("cannot read", path);
    close(fd);
    return error;
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return fail("cannot read " + path + ": not a regular file");
  }
  // mmap rejects a zero length, so an empty file becomes a null mapping of size 0, which bytes()
  // turns into an empty span and the destructor leaves alone.
  if (info.st_size == 0) {
    close(fd);
    return MappedFile(nullptr, 0);
  }
  // Populated up front: the whole file is read once, in order.
  void* data = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  // Saved before close, which may change errno.
  const int map_error = errno;
  close(fd);
  if (data == MAP_FAILED) return fail("cannot read " + path + ": " + std::strerror(map_error));
  return MappedFile(static_cast<const uint8_t*>(data), static_cast<size_t>(info.st_size));
}

// Leaves the source null, so only one object unmaps the region.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile::~MappedFile() {
  if (data_ != nullptr) munmap(const_cast<uint8_t*>(data_), size_);
}

Status write_file_atomically(const std::string& path, std::string_view content, mode_t mode) {
  // Staying in the target's directory keeps the final rename on one file system; mkstemp replaces
  // the trailing XXXXXX.
  std::string temporary = path + ".partial-XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return fail_errno("cannot write", path);
  // mkstemp creates the file with mode 0600, so the wanted mode is set here; the first error kept
  // in error_number skips every later step but the cleanup.
  int error_number = fchmod(fd, mode) == 0 ? 0 : errno;
  for (size_t offset = 0; error_number == 0 && offset < content.size();) {
    const ssize_t count = write(fd, content.data() + offset, content.size() - offset);
    // Short writes advance offset; writes interrupted by a signal are retried.
    if (count < 0 && errno != EINTR) error_number = errno;
    if (count > 0) offset += static_cast<size_t>(count);
  }
  // Synced before the rename so the name never points at content not yet on disk.
  if (error_number == 0 && fsync(fd) != 0) error_number = errno;
  if (close(fd) != 0 && error_number == 0) error_number = errno;
  if (error_number == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error_number = errno;
  if (error_number != 0) {
    unlink(temporary.c_str());
    return fail("cannot write " + path + ": " + std::strerror(error_number));
  }
  return {};
}

// lstat, so a dangling symbolic link also counts as existing.
bool file_exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace lomis::release
