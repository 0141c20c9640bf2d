/*
 * Creates per-installation working directories and deletes directory trees through directory file
 * descriptors, never following symbolic links. remove_tree splits a path into its parent and last
 * name, opens the parent and hands the name to remove_entry. remove_entry and
 * remove_directory_contents call each other, descending one open directory at a time. Inside the
 * anonymous namespace, failures travel as plain errno values, where 0 means success. The public
 * functions turn them into Status messages through errno_text.
 */
#include "update/install_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace lomis {
namespace {

int remove_entry(int directory_fd, const char* name);

// Returns 0 or the errno value of the first failure.
int remove_directory_contents(int directory_fd) {
  // A read-only directory's entries cannot be removed until it is writable.
  struct stat info {};
  // Only the owner's read, write and search bits are checked and added, and the other mode bits
  // are kept, so 0555 becomes 0755.
  if (fstat(directory_fd, &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU) {
    fchmod(directory_fd, (info.st_mode & 07777) | S_IRWXU);
  }
  // fdopendir takes over the descriptor it is given and closedir closes it, so the stream gets a
  // duplicate and directory_fd stays open for the unlinkat calls below.
  const int stream_fd = dup(directory_fd);
  if (stream_fd < 0) return errno;
  DIR* stream = fdopendir(stream_fd);
  if (stream == nullptr) {
    const int error_number = errno;
    close(stream_fd);
    return error_number;
  }
  // Collecting every name before removing any keeps the removals from changing the directory while
  // the stream is still reading it.
  std::vector<std::string> names;
  // readdir returns null both at the end and on error, and only errno tells the two apart, so
  // errno is cleared first.
  errno = 0;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int read_error = errno;
  closedir(stream);
  if (read_error != 0) return read_error;
  for (const auto& name : names) {
    if (const int error_number = remove_entry(directory_fd, name.c_str()); error_number != 0) return error_number;
  }
  return 0;
}

// An entry that is already gone (ENOENT) counts as removed. Anything that is not a directory,
// symbolic links included, is unlinked itself. A directory is opened with O_NOFOLLOW, emptied, and
// then removed.
int remove_entry(int directory_fd, const char* name) {
  struct stat info {};
  if (fstatat(directory_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISDIR(info.st_mode)) return unlinkat(directory_fd, name, 0) == 0 || errno == ENOENT ? 0 : errno;
  const int child = openat(directory_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (child < 0) return errno;
  const int emptied = remove_directory_contents(child);
  close(child);
  if (emptied != 0) return emptied;
  return unlinkat(directory_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

}  // namespace

std::string errno_text(int error_number) { return std::strerror(error_number); }

Result<std::string> make_working_directory(const std::string& parent, const std::string& prefix) {
  std::string path = parent;
  if (path.empty() || path.back() != '/') path += '/';
  path += prefix + "XXXXXX";
  if (mkdtemp(path.data()) == nullptr) {
    return fail("Failed to create a working directory in " + parent + ": " + errno_text(errno));
  }
  return path;
}

Status remove_tree_at(int directory_fd, const std::string& name) {
  if (const int error_number = remove_entry(directory_fd, name.c_str()); error_number != 0) {
    return fail("Failed to remove " + name + ": " + errno_text(error_number));
  }
  return {};
}

Status remove_tree(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  // Examples: "a/b/" gives parent "a" and name "b", "/x" gives "/" and "x", and "x" gives "." and
  // "x". A missing parent makes the whole call succeed.
  const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : trimmed.substr(0, slash));
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  const int parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) {
    if (errno == ENOENT) return {};
    return fail("Failed to remove " + path + ": " + errno_text(errno));
  }
  const int error_number = remove_entry(parent_fd, name.c_str());
  close(parent_fd);
  if (error_number != 0) return fail("Failed to remove " + path + ": " + errno_text(error_number));
  return {};
}

}  // namespace lomis
