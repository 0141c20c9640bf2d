/*
 * Builds and inspects file trees for the install tests. build_tree writes entries with fixed
 * times. snapshot turns a tree into a map of text lines, so two trees compare with ==. run_shell
 * runs a command line through std::system, with its standard streams redirected to files in a
 * throwaway ScratchDirectory, and tar_gz_of uses it to call the system tar. Every ScratchDirectory
 * removes its tree when destroyed, so the helpers leave nothing behind.
 */
#include "install_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/encoding.h"
#include "update/install_elevation.h"
#include "update/install_files.h"

namespace lomis::testing {
namespace {

// Every built entry gets this access and modification time. A snapshot of an installed tree
// therefore equals the source snapshot only if the install carried the times over.
constexpr time_t kFixedTime = 1'600'000'000;

// Recurses depth-first and keys each entry by its path relative to root, with the root itself as
// ".". Directories record only their mode. Files record mode, mtime and contents. Links record
// their target and their own mtime, because lstat does not follow them. Anything else is "other".
// A link Current pointing at B becomes "link -> B @" plus its time. A path that lstat cannot read
// throws.
void walk(const std::string& root, const std::string& relative, std::map<std::string, std::string>& out) {
  const std::string path = relative.empty() ? root : root + "/" + relative;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) throw std::runtime_error("lstat " + path);
  char mode[8];
  // Only the permission bits are kept, as three octal digits: 0755 prints as "755", and setuid,
  // setgid and sticky bits are dropped.
  std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(info.st_mode & 0777));
  const std::string key = relative.empty() ? "." : relative;
  if (S_ISDIR(info.st_mode)) {
    out[key] = std::string("dir ") + mode;
    for (const auto& name : list_directory(path)) walk(root, relative.empty() ? name : relative + "/" + name, out);
  } else if (S_ISLNK(info.st_mode)) {
    out[key] = "link -> " + std::filesystem::read_symlink(path).string() + " @" + std::to_string(info.st_mtime);
  } else if (S_ISREG(info.st_mode)) {
    out[key] = std::string("file ") + mode + " @" + std::to_string(info.st_mtime) + " " + read_file(path);
  } else {
    out[key] = "other";
  }
}

}  // namespace

// mkdtemp replaces the XXXXXX in the string's own buffer. The filled-in name is what path_ keeps.
ScratchDirectory::ScratchDirectory() {
  std::string pattern = "/tmp/lomis-install-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

// remove_tree's result is discarded, so a failed cleanup never makes the destructor throw.
ScratchDirectory::~ScratchDirectory() { (void)remove_tree(path_); }

// The root's mode is set explicitly, so the umask does not change it. Parent directories made on
// the way keep the default mode, but they get the same mode in both trees being compared.
void build_tree(const std::string& root, const std::vector<TreeEntry>& entries) {
  std::filesystem::create_directories(root);
  chmod(root.c_str(), 0755);
  for (const auto& entry : entries) {
    const std::string path = root + "/" + entry.path;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (entry.kind == "dir") {
      std::filesystem::create_directories(path);
      chmod(path.c_str(), entry.mode);
    } else if (entry.kind == "file") {
      write_file(path, entry.contents_or_target, entry.mode);
    } else if (entry.kind == "link") {
      if (symlink(entry.contents_or_target.c_str(), path.c_str()) != 0) throw std::runtime_error("symlink " + path);
    } else if (entry.kind == "hardlink") {
      // A hard link's target is taken relative to root, so it must name an entry created earlier
      // in the list.
      if (link((root + "/" + entry.contents_or_target).c_str(), path.c_str()) != 0) {
        throw std::runtime_error("link " + path);
      }
    }
    const timespec times[2] = {{kFixedTime, 0}, {kFixedTime, 0}};
    // AT_SYMLINK_NOFOLLOW stamps a link itself rather than its target, which may not exist. This
    // matches the lstat in walk.
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
}

std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  walk(root, "", out);
  return out;
}

void write_file(const std::string& path, const std::string& contents, mode_t mode) {
  // The temporary stream is flushed and closed at the end of this statement, before chmod runs.
  // chmod then sets the exact mode whatever the umask did at creation.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
  if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod " + path);
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened reads as an empty string rather than throwing.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  const std::string contents = read_file(path);
  return {contents.begin(), contents.end()};
}

// lstat means a dangling symbolic link still counts as existing.
bool exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// Names are sorted, so the order is stable across runs; tests compare whole listings and index
// into them. A missing directory throws from directory_iterator.
std::vector<std::string> list_directory(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

CommandResult run_shell(const std::string& command_line, const std::string& input) {
  ScratchDirectory io;
  write_file(io / "in", input);
  // The parentheses run the command line in a subshell, so the redirections cover all of it,
  // including commands joined with ";".
  const std::string full = "( " + command_line + " ) <" + shell_quote(io / "in") + " >" + shell_quote(io / "out") +
                           " 2>" + shell_quote(io / "err");
  const int status = std::system(full.c_str());
  CommandResult result;
  // A shell ended by a signal gives -1 instead of an exit code.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_file(io / "out");
  result.err = read_file(io / "err");
  return result;
}

std::vector<uint8_t> tar_gz_of(const std::string& parent, const std::string& name) {
  ScratchDirectory out;
  const auto made =
      run_shell("tar czf " + shell_quote(out / "a.tar.gz") + " -C " + shell_quote(parent) + " " + shell_quote(name));
  if (made.exit_code != 0) throw std::runtime_error("tar: " + made.err);
  return read_bytes(out / "a.tar.gz");
}

std::string base64_of_file(const std::string& path) { return base64_encode(read_bytes(path)); }

// Expands the LOMIS_RELEASE_TOOL macro, which must be defined when this file is compiled.
std::string release_tool() { return LOMIS_RELEASE_TOOL; }

}  // namespace lomis::testing
