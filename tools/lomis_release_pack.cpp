/*
 * Implements the pack sub-command: pack checks its two arguments, opens a temporary file beside
 * the output and drives a libarchive writer with gzip and the restricted pax format over it.
 * add_tree walks the bundle depth first, giving each path to add_entry, which writes a header and,
 * for regular files, hands over to write_contents for the bytes. The first failure stops the walk
 * and removes the temporary file; only a complete, synced archive is renamed to the output path.
 */
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "lomis_release_command.h"
#include "lomis_release_files.h"

namespace lomis::release {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHelp =
    "Usage: lomis-release pack BUNDLE_DIR OUT.tar.gz\n"
    "\n"
    "Writes the update archive of a bundle: a gzip-compressed tar whose one\n"
    "top-level directory is BUNDLE_DIR, with files, directories and symbolic\n"
    "links, their permission bits and modification times. Owners are not kept.\n";

// Owns the libarchive handle and frees it when pack returns, whichever path it takes.
struct ArchiveWriter {
  archive* handle = archive_write_new();
  ~ArchiveWriter() { archive_write_free(handle); }
};

std::string archive_error_text(archive* writer) {
  const char* text = archive_error_string(writer);
  return text == nullptr ? "unknown error" : text;
}

Status write_contents(archive* writer, const std::string& path) {
  // O_NOFOLLOW makes the open fail if the path is now a symbolic link.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail("cannot read " + path + ": " + std::strerror(errno));
  // Copied in 256 KiB chunks; interrupted reads are retried.
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    const ssize_t count = read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      const int error_number = errno;
      close(fd);
      return fail("cannot read " + path + ": " + std::strerror(error_number));
    }
    if (count == 0) break;
    // Anything short of the full chunk counts as a failure.
    if (archive_write_data(writer, buffer.data(), static_cast<size_t>(count)) != count) {
      close(fd);
      return fail("cannot write the archive: " + archive_error_text(writer));
    }
  }
  close(fd);
  return {};
}

Status add_entry(archive* writer, const fs::path& path, const std::string& name_in_archive) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return fail("cannot read " + path.string() + ": " + std::strerror(errno));
  // Devices, sockets and FIFOs stop the whole pack.
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode)) {
    return fail(path.string() + " is not a file, directory or symbolic link, which an update may not contain");
  }
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, name_in_archive.c_str());
  archive_entry_set_filetype(entry, info.st_mode & S_IFMT);
  // Permission bits only: setuid, setgid and sticky bits are dropped, and owner and group are
  // written as 0.
  archive_entry_set_perm(entry, info.st_mode & 0777);
  archive_entry_set_mtime(entry, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  archive_entry_set_uid(entry, 0);
  archive_entry_set_gid(entry, 0);
  if (S_ISREG(info.st_mode)) archive_entry_set_size(entry, info.st_size);
  if (S_ISLNK(info.st_mode)) {
    std::error_code error;
    // The link's own target text is stored, not resolved.
    const fs::path target = fs::read_symlink(path, error);
    if (error) {
      archive_entry_free(entry);
      return fail("cannot read the link " + path.string() + ": " + error.message());
    }
    archive_entry_set_symlink(entry, target.c_str());
  }
  const int header = archive_write_header(writer, entry);
  archive_entry_free(entry);
  // Warnings pass; only results below ARCHIVE_WARN stop the pack.
  if (header < ARCHIVE_WARN) return fail("cannot write the archive: " + archive_error_text(writer));
  if (S_ISREG(info.st_mode)) return write_contents(writer, path);
  return {};
}

// Depth first, names in byte order, so the same bundle always gives the same
// archive layout.
Status add_tree(archive* writer, const fs::path& directory, const std::string& name_in_archive) {
  if (auto added = add_entry(writer, directory, name_in_archive); !added) return added;
  std::vector<std::string> names;
  std::error_code error;
  // Names are collected first because directory listing order is unspecified; an error ends the
  // loop and is reported below.
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  if (error) return fail("cannot list " + directory.string() + ": " + error.message());
  // std::string compares byte by byte, so Z sorts before a.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const fs::path child = directory / name;
    const std::string child_name = name_in_archive + "/" + name;
    std::error_code status_error;
    // symlink_status does not follow links, so a link to a directory is added as a link; if it
    // fails, add_entry's own lstat reports the error.
    const bool is_directory = fs::symlink_status(child, status_error).type() == fs::file_type::directory;
    auto added = is_directory ? add_tree(writer, child, child_name) : add_entry(writer, child, child_name);
    if (!added) return added;
  }
  return {};
}

Status pack(const ParsedOptions& options) {
  if (options.positional.size() != 2) return fail("expected BUNDLE_DIR and OUT.tar.gz");
  // Absolute and normalised, so the directory's own name can be taken from it below.
  const fs::path bundle = fs::absolute(options.positional[0]).lexically_normal();
  const std::string output = options.positional[1];
  std::error_code error;
  if (!fs::is_directory(bundle, error)) return fail(options.positional[0] + " is not a directory");
  const fs::path bundle_real = fs::canonical(bundle, error);
  const fs::path output_parent = fs::weakly_canonical(fs::absolute(output).parent_path(), error);
  const auto difference =
      std::mismatch(bundle_real.begin(), bundle_real.end(), output_parent.begin(), output_parent.end());
  // Fails when every component of the bundle's real path starts the output's parent: for bundle
  // /x/B.app, output /x/B.app/u.tar.gz has parent /x/B.app and is refused, while /x/u.tar.gz has
  // parent /x and passes.
  if (difference.first == bundle_real.end()) return fail("the archive must not be written inside the bundle it packs");
  std::string top_level = bundle.filename().string();
  if (top_level.empty()) top_level = bundle.parent_path().filename().string();  // "Bundle.app/" normalises so
  // For / both names are empty.
  if (top_level.empty()) return fail("cannot pack the root directory");

  // Written beside the output and renamed over it only when complete.
  std::string partial = output + ".partial-XXXXXX";
  const int partial_fd = mkstemp(partial.data());
  if (partial_fd < 0) return fail("cannot write " + output + ": " + std::strerror(errno));
  // mkstemp creates the file 0600; this widens it to 0644 for the archive.
  fchmod(partial_fd, 0644);
  // File names are UTF-8 on the machines that build and run the program;
  // under the "C" locale libarchive would mark every non-ASCII name as
  // binary, which GNU tar warns about.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  ArchiveWriter writer;
  archive_write_add_filter_gzip(writer.handle);
  archive_write_set_format_pax_restricted(writer.handle);
  Status result;
  if (archive_write_open_fd(writer.handle, partial_fd) != ARCHIVE_OK) {
    result = fail("cannot write " + output + ": " + archive_error_text(writer.handle));
  } else {
    result = add_tree(writer.handle, bundle, top_level);
    // Closing flushes the last compressed data, so its failure also fails the pack.
    if (result && archive_write_close(writer.handle) != ARCHIVE_OK) {
      result = fail("cannot write " + output + ": " + archive_error_text(writer.handle));
    }
  }
  // Synced before the rename so the output name never refers to a partly written archive.
  if (result && fsync(partial_fd) != 0) result = fail("cannot write " + output + ": " + std::strerror(errno));
  close(partial_fd);
  if (result && std::rename(partial.c_str(), output.c_str()) != 0) {
    result = fail("cannot write " + output + ": " + std::strerror(errno));
  }
  // Any failure from opening to renaming removes the temporary file.
  if (!result) {
    unlink(partial.c_str());
    return result;
  }
  std::printf("Packed %s into %s\n", bundle.c_str(), output.c_str());
  return {};
}

}  // namespace

Command pack_command() {
  return {.name = "pack",
          .summary = "write the update archive (.tar.gz) of a bundle directory",
          .help = kHelp,
          .options = {},
          .run = pack};
}

}  // namespace lomis::release
