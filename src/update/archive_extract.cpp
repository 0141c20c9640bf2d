/*
 * Unpacks a gzip-compressed tar held in memory into an existing directory, refusing any entry
 * whose path or links would lead outside it. extract_update_archive feeds libarchive through
 * read_slice and passes each header to Extractor::unpack. unpack splits the path with
 * path_inside_bundle, opens the parent one component at a time without following symbolic links,
 * and hands the entry to the directory, file, symlink or hard-link writer. Whatever already stands
 * at a name is removed first. Directory modes and times are collected in deferred_ and applied by
 * finish_directories only after every entry is written.
 */
#include "update/archive_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "update/install_files.h"

namespace lomis {
namespace {

// Each read_slice call hands libarchive at most 32 KiB of the archive.
constexpr size_t kReadBufferSize = 32 * 1024;

// Owns one POSIX descriptor, with -1 meaning none. Declaring the move operations leaves it
// move-only; release gives the descriptor up without closing it.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~FileDescriptor() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Frees the libarchive handle on every return path of extract_update_archive, early failures
// included.
struct ArchiveReader {
  archive* handle = archive_read_new();
  ~ArchiveReader() { archive_read_free(handle); }
};

// Hands the archive to libarchive in slices, so decompression reads through a
// buffer of fixed size however large the download is.
struct MemorySource {
  std::span<const uint8_t> bytes;
  size_t position = 0;
};

// Returns a pointer into the caller's span, so nothing is copied, and advances position. Once
// position reaches the end the size is 0, which libarchive reads as end of data. A 70 KiB archive
// comes in slices of 32, 32 and 6 KiB, then 0.
la_ssize_t read_slice(archive*, void* client_data, const void** buffer) {
  auto* source = static_cast<MemorySource*>(client_data);
  const size_t size = std::min(kReadBufferSize, source->bytes.size() - source->position);
  *buffer = source->bytes.data() + source->position;
  source->position += size;
  return static_cast<la_ssize_t>(size);
}

std::string archive_error_text(archive* reader) {
  // archive_error_string may return null when no error text was recorded.
  const char* text = archive_error_string(reader);
  return text == nullptr ? "unknown error" : text;
}

// Entry paths go into error texts; control characters would garble them.
std::string shown_path(std::string_view path) {
  std::string shown(path);
  for (char& c : shown) {
    // The byte is compared as unsigned, so bytes from 0x80 up (UTF-8) are kept; "a\nb" is shown as
    // "a?b" in quotes.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return "\"" + shown + "\"";
}

std::string entry_error(std::string_view path, std::string_view problem) {
  return "Update archive entry " + shown_path(path) + " " + std::string(problem);
}

// The entry's path below the bundle directory, as components. A leading "."
// counts as the first component, so archives made with `tar -C Bundle.app .`
// unpack the same as those made with `tar Bundle.app`.
Result<std::vector<std::string>> path_inside_bundle(std::string_view path) {
  // A null pathname from libarchive arrives here as an empty view and fails at this check.
  if (path.empty()) return fail(entry_error(path, "has an empty path"));
  if (path.front() == '/') return fail(entry_error(path, "has an absolute path"));
  std::vector<std::string> components;
  size_t start = 0;
  // Using <= gives one more pass after the last slash. Each ".." fails, and empty or inner "."
  // components are dropped. "Bundle.app/Contents//x/" gives [Bundle.app, Contents, x];
  // "./Contents/./x" gives [., Contents, x].
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (component == "..") return fail(entry_error(path, "contains \"..\""));
    const bool leading_dot = component == "." && start == 0;
    if (!component.empty() && (component != "." || leading_dot)) components.emplace_back(component);
    start = end + 1;
  }
  // Dropping the first component gives [Contents, x] in both examples. An empty result means the
  // entry names the bundle directory itself.
  if (!components.empty()) components.erase(components.begin());
  return components;
}

// Joins the first `count` components with "/". The result is the directory cache key and the path
// shown in error texts.
std::string join(const std::vector<std::string>& components, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += '/';
    text += components[i];
  }
  return text;
}

// A directory whose mode and time wait for finish_directories. Empty components stand for the
// target directory itself.
struct DeferredDirectory {
  std::vector<std::string> components;
  mode_t mode;
  std::optional<timespec> mtime;
};

class Extractor {
 public:
  Extractor(FileDescriptor root, const BeforeEntryHook& before_entry)
      : root_(std::move(root)), before_entry_(before_entry) {}

  Status unpack(archive* reader, archive_entry* entry);
  // Directories get their own modes and times last: writing their contents
  // would change the times, and a read-only mode would stop the writing.
  void finish_directories();
  bool unpacked_anything() const { return unpacked_anything_; }

 private:
  // The directory named by the first `count` components, borrowed: valid
  // until the next call. Never follows a symbolic link.
  Result<int> open_directory(const std::vector<std::string>& components, size_t count, bool create,
                             std::string_view entry_path);
  // The descriptor stays open: callers may still hold it as borrowed.
  void forget_cached_directory() { cached_key_.reset(); }
  // Clears the way for a new entry where something else stands.
  Status remove_existing(int parent_fd, const std::string& name, std::string_view entry_path);

  Status unpack_directory(int parent_fd, const std::vector<std::string>& components, archive_entry* entry,
                          std::string_view entry_path);
  Status unpack_file(archive* reader, int parent_fd, const std::string& name, archive_entry* entry,
                     std::string_view entry_path);
  Status unpack_symlink(int parent_fd, const std::string& name, archive_entry* entry, std::string_view entry_path);
  Status unpack_hard_link(const std::vector<std::string>& components, archive_entry* entry,
                          std::string_view entry_path);

  FileDescriptor root_;
  // A reference: the hook passed to extract_update_archive outlives the Extractor built inside it.
  const BeforeEntryHook& before_entry_;
  // Meaningful only while cached_key_ is set. Forgetting the key leaves this descriptor open until
  // the next walk overwrites it.
  FileDescriptor cached_fd_;
  std::optional<std::string> cached_key_;
  std::vector<DeferredDirectory> deferred_;
  // Set as soon as one entry has passed the path check and the hook.
  bool unpacked_anything_ = false;
};

std::unexpected<Error> fail_unpack(std::string_view entry_path, int error_number) {
  return fail("Failed to unpack " + shown_path(entry_path) + ": " + errno_text(error_number));
}

// Without a stored time, callers leave the existing times unchanged.
std::optional<timespec> entry_mtime(archive_entry* entry) {
  if (!archive_entry_mtime_is_set(entry)) return std::nullopt;
  return timespec{archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)};
}

Result<int> Extractor::open_directory(const std::vector<std::string>& components, size_t count, bool create,
                                      std::string_view entry_path) {
  // Zero components name the target directory, whose descriptor is lent out and never closed here.
  if (count == 0) return root_.get();
  std::string key = join(components, count);
  // Consecutive entries in the same directory reuse the descriptor without walking again.
  if (cached_key_ == key) return cached_fd_.get();
  // The key is dropped before walking, so a walk that fails leaves no key pointing at the old
  // descriptor.
  forget_cached_directory();

  // A duplicate, so the walk can replace `current` step by step without closing root_.
  FileDescriptor current(dup(root_.get()));
  if (current.get() < 0) return fail_unpack(entry_path, errno);
  for (size_t i = 0; i < count; ++i) {
    const char* name = components[i].c_str();
    // O_NOFOLLOW with O_DIRECTORY makes a symbolic link at any component fail here instead of
    // being entered.
    int next = openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST is accepted because the name may have appeared since the failed open; the open
      // below decides.
      if (mkdirat(current.get(), name, 0755) != 0 && errno != EEXIST) return fail_unpack(entry_path, errno);
      next = openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      // Saved before fstatat, which may overwrite errno.
      const int error_number = errno;
      struct stat info {};
      // A symbolic link in the way gets its own message, naming the first i+1 components.
      if (fstatat(current.get(), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
        return fail(entry_error(entry_path,
                                "would be written through the symbolic link " + shown_path(join(components, i + 1))));
      }
      return fail_unpack(entry_path, error_number);
    }
    // Move assignment closes the previous intermediate descriptor.
    current = FileDescriptor(next);
  }
  // Replacing cached_fd_ closes the descriptor cached before, so a descriptor borrowed from an
  // earlier call is no longer valid.
  cached_fd_ = std::move(current);
  cached_key_ = std::move(key);
  return cached_fd_.get();
}

Status Extractor::remove_existing(int parent_fd, const std::string& name, std::string_view entry_path) {
  // Whatever is removed may lie above the cached directory.
  forget_cached_directory();
  if (auto removed = remove_tree_at(parent_fd, name); !removed) {
    // remove_tree_at's message gets the same "Failed to unpack" prefix that fail_unpack uses.
    return fail("Failed to unpack " + shown_path(entry_path) + ": " + removed.error().message);
  }
  return {};
}

Status Extractor::unpack_directory(int parent_fd, const std::vector<std::string>& components, archive_entry* entry,
                                   std::string_view entry_path) {
  // unpack passes only non-empty components here, so back() exists.
  const std::string& name = components.back();
  // Created 0700 so that its contents can be written whatever mode the archive asks for; that mode
  // is applied last.
  if (mkdirat(parent_fd, name.c_str(), 0700) != 0) {
    if (errno != EEXIST) return fail_unpack(entry_path, errno);
    struct stat info {};
    if (fstatat(parent_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return fail_unpack(entry_path, errno);
    // An existing directory is kept with its contents; anything else at the name is removed and
    // replaced.
    if (!S_ISDIR(info.st_mode)) {
      if (auto removed = remove_existing(parent_fd, name, entry_path); !removed) return removed;
      if (mkdirat(parent_fd, name.c_str(), 0700) != 0) return fail_unpack(entry_path, errno);
    }
  }
  // Masking with 0777 drops the setuid, setgid and sticky bits.
  deferred_.push_back({components, archive_entry_perm(entry) & 0777, entry_mtime(entry)});
  return {};
}

Status Extractor::unpack_file(archive* reader, int parent_fd, const std::string& name, archive_entry* entry,
                              std::string_view entry_path) {
  // O_EXCL with O_NOFOLLOW never writes into an existing file or through a link at the name. The
  // old one is removed and a new file created, which also separates it from any hard links to the
  // old file. It is created 0600 until fchmod.
  constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  FileDescriptor file(openat(parent_fd, name.c_str(), kCreateFlags, 0600));
  if (file.get() < 0 && errno == EEXIST) {
    if (auto removed = remove_existing(parent_fd, name, entry_path); !removed) return removed;
    file = FileDescriptor(openat(parent_fd, name.c_str(), kCreateFlags, 0600));
  }
  if (file.get() < 0) return fail_unpack(entry_path, errno);

  // The furthest byte written, compared below with the size the entry declares.
  int64_t end = 0;
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    // Each block carries its own offset; writing at that offset leaves skipped ranges as holes.
    const int result = archive_read_data_block(reader, &block, &size, &offset);
    if (result == ARCHIVE_EOF) break;
    // ARCHIVE_OK and ARCHIVE_WARN go on; only worse results fail the entry.
    if (result < ARCHIVE_WARN) {
      return fail("Failed to read the update archive at " + shown_path(entry_path) + ": " + archive_error_text(reader));
    }
    const auto* bytes = static_cast<const uint8_t*>(block);
    size_t written = 0;
    // Repeats until the whole block is written, covering short writes and EINTR.
    while (written < size) {
      const ssize_t count = pwrite(file.get(), bytes + written, size - written, offset + written);
      if (count < 0) {
        if (errno == EINTR) continue;
        return fail_unpack(entry_path, errno);
      }
      written += static_cast<size_t>(count);
    }
    // Blocks at 0..4096 and 8192..12288 leave end at 12288.
    end = std::max<int64_t>(end, offset + static_cast<int64_t>(size));
  }
  // A sparse file may end in a hole that no data block reaches.
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > end) {
    // ftruncate extends the file with zeros up to the declared size.
    if (ftruncate(file.get(), archive_entry_size(entry)) != 0) return fail_unpack(entry_path, errno);
  }
  if (fchmod(file.get(), archive_entry_perm(entry) & 0777) != 0) return fail_unpack(entry_path, errno);
  if (const auto mtime = entry_mtime(entry)) {
    const timespec times[2] = {{0, UTIME_OMIT}, *mtime};
    if (futimens(file.get(), times) != 0) return fail_unpack(entry_path, errno);
  }
  // release keeps the destructor from closing twice, and an error from close is reported.
  if (close(file.release()) != 0) return fail_unpack(entry_path, errno);
  return {};
}

Status Extractor::unpack_symlink(int parent_fd, const std::string& name, archive_entry* entry,
                                 std::string_view entry_path) {
  // The target text is stored as given. open_directory's walk is what keeps later entries from
  // writing through the link.
  const char* target = archive_entry_symlink(entry);
  if (target == nullptr) return fail(entry_error(entry_path, "is a symbolic link without a target"));
  if (symlinkat(target, parent_fd, name.c_str()) != 0) {
    if (errno != EEXIST) return fail_unpack(entry_path, errno);
    if (auto removed = remove_existing(parent_fd, name, entry_path); !removed) return removed;
    if (symlinkat(target, parent_fd, name.c_str()) != 0) return fail_unpack(entry_path, errno);
  }
  if (const auto mtime = entry_mtime(entry)) {
    const timespec times[2] = {{0, UTIME_OMIT}, *mtime};
    // The result is ignored.
    utimensat(parent_fd, name.c_str(), times, AT_SYMLINK_NOFOLLOW);  // not every file system keeps link times
  }
  return {};
}

Status Extractor::unpack_hard_link(const std::vector<std::string>& components, archive_entry* entry,
                                   std::string_view entry_path) {
  // The link target goes through the same path rules as entry paths, first component dropped.
  const std::string_view target_path = archive_entry_hardlink(entry);
  auto target = path_inside_bundle(target_path);
  if (!target) return fail(entry_error(entry_path, "is a hard link to a path outside the bundle"));
  if (target->empty()) return fail(entry_error(entry_path, "is a hard link to the bundle directory"));

  // Passing false means the target's directory must already exist from earlier entries.
  auto target_parent = open_directory(*target, target->size() - 1, false, entry_path);
  if (!target_parent) return std::unexpected(target_parent.error());
  // A duplicate, because the open_directory call below may replace the cached descriptor that
  // target_parent borrows.
  FileDescriptor target_directory(dup(*target_parent));
  if (target_directory.get() < 0) return fail_unpack(entry_path, errno);

  auto parent = open_directory(components, components.size() - 1, true, entry_path);
  if (!parent) return std::unexpected(parent.error());
  const std::string& name = components.back();
  // Without AT_SYMLINK_FOLLOW a link to a symbolic link stays a link to the
  // link itself, never to what it points at.
  if (linkat(target_directory.get(), target->back().c_str(), *parent, name.c_str(), 0) != 0) {
    if (errno != EEXIST) return fail_unpack(entry_path, errno);
    if (auto removed = remove_existing(*parent, name, entry_path); !removed) return removed;
    // remove_existing dropped the cache key, so this walks the path again and yields a new
    // descriptor for the parent.
    auto reopened = open_directory(components, components.size() - 1, true, entry_path);
    if (!reopened) return std::unexpected(reopened.error());
    if (linkat(target_directory.get(), target->back().c_str(), *reopened, name.c_str(), 0) != 0) {
      return fail_unpack(entry_path, errno);
    }
  }
  return {};
}

// Checks run in order: path, then the hook, then the entry's kind. A failure at any step ends the
// whole extraction.
Status Extractor::unpack(archive* reader, archive_entry* entry) {
  const char* raw_path = archive_entry_pathname(entry);
  const std::string_view entry_path = raw_path == nullptr ? std::string_view() : raw_path;
  auto components = path_inside_bundle(entry_path);
  if (!components) return std::unexpected(components.error());
  if (before_entry_) {
    if (const int error_number = before_entry_(); error_number != 0) return fail_unpack(entry_path, error_number);
  }
  unpacked_anything_ = true;

  // A hard-link entry is handled by its link target, whatever file type it reports.
  if (archive_entry_hardlink(entry) != nullptr) {
    if (components->empty()) return fail(entry_error(entry_path, "is not inside the archive's top-level directory"));
    return unpack_hard_link(*components, entry, entry_path);
  }
  const mode_t type = archive_entry_filetype(entry);
  if (type != AE_IFDIR && type != AE_IFREG && type != AE_IFLNK) {
    return fail(entry_error(entry_path, "is a device, pipe or socket, which an update may not contain"));
  }
  // An entry naming the bundle directory itself must be a directory. Only its mode and time are
  // kept, for the target directory.
  if (components->empty()) {
    if (type != AE_IFDIR) return fail(entry_error(entry_path, "is not inside the archive's top-level directory"));
    deferred_.push_back({{}, archive_entry_perm(entry) & 0777, entry_mtime(entry)});
    return {};
  }

  // Missing parents that the archive never lists are created 0755 and get no deferred settings.
  auto parent = open_directory(*components, components->size() - 1, true, entry_path);
  if (!parent) return std::unexpected(parent.error());
  switch (type) {
    case AE_IFDIR:
      return unpack_directory(*parent, *components, entry, entry_path);
    case AE_IFREG:
      return unpack_file(reader, *parent, components->back(), entry, entry_path);
    // The type check above leaves only symbolic links for this branch.
    default:
      return unpack_symlink(*parent, components->back(), entry, entry_path);
  }
}

// Walks deferred_ from last to first. In an archive that lists a parent before its children, the
// children get their settings before a parent mode without search permission could keep them from
// being reached.
void Extractor::finish_directories() {
  forget_cached_directory();
  for (auto directory = deferred_.rbegin(); directory != deferred_.rend(); ++directory) {
    // Passing false does not recreate a directory that a later entry removed.
    auto fd = open_directory(directory->components, directory->components.size(), false, {});
    // A later entry may have replaced the directory; then its settings are moot.
    if (!fd) continue;
    // Results are ignored.
    fchmod(*fd, directory->mode);
    if (directory->mtime) {
      const timespec times[2] = {{0, UTIME_OMIT}, *directory->mtime};
      futimens(*fd, times);
    }
  }
  forget_cached_directory();
}

}  // namespace

Status extract_update_archive(std::span<const uint8_t> archive, const std::string& target_directory,
                              const BeforeEntryHook& before_entry) {
  // The target itself is opened without O_NOFOLLOW; only paths below it are walked link-free.
  FileDescriptor root(open(target_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) return fail("Failed to open " + target_directory + ": " + errno_text(errno));

  ArchiveReader reader;
  // Only the gzip filter and the tar format are registered with the reader.
  archive_read_support_filter_gzip(reader.handle);
  archive_read_support_format_tar(reader.handle);
  MemorySource source{archive};
  if (archive_read_open(reader.handle, &source, nullptr, read_slice, nullptr) != ARCHIVE_OK) {
    return fail(std::string("Failed to read the update archive: ") + archive_error_text(reader.handle));
  }

  Extractor extractor(std::move(root), before_entry);
  for (;;) {
    archive_entry* entry = nullptr;
    const int result = archive_read_next_header(reader.handle, &entry);
    if (result == ARCHIVE_EOF) break;
    // Header warnings pass; only failures stop the extraction.
    if (result < ARCHIVE_WARN) {
      return fail(std::string("Failed to read the update archive: ") + archive_error_text(reader.handle));
    }
    // Entries already unpacked stay on disk, and finish_directories is not run.
    if (auto unpacked = extractor.unpack(reader.handle, entry); !unpacked) return unpacked;
  }
  // An archive with no entries, or none reaching the hook, counts as a failure.
  if (!extractor.unpacked_anything()) return fail("The update archive contains no files");
  extractor.finish_directories();
  return {};
}

}  // namespace lomis
