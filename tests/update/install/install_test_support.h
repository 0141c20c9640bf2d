#pragma once
// Shared fixtures of the update installation tests: scratch directories,
// trees described as data, archives made by real tools, and running commands.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lomis::testing {

// A fresh directory under /tmp, removed with everything in it at the end.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// One entry of a tree: a directory ("dir"), a file ("file", with contents), or
// a symbolic link ("link", with its target).
struct TreeEntry {
  std::string path;
  std::string kind;
  std::string contents_or_target;
  mode_t mode = 0644;
};

// Creates the entries under `root` (which is created), in order, with fixed
// modification times so that restored times can be compared.
void build_tree(const std::string& root, const std::vector<TreeEntry>& entries);

// Everything under `root` as text, one line per entry: kind, permission bits,
// and contents or link target; files and links also with their times.
// Equal snapshots mean equal trees.
std::map<std::string, std::string> snapshot(const std::string& root);

void write_file(const std::string& path, const std::string& contents, mode_t mode = 0644);
std::string read_file(const std::string& path);
std::vector<uint8_t> read_bytes(const std::string& path);
bool exists(const std::string& path);
std::vector<std::string> list_directory(const std::string& path);

struct CommandResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};
// Runs one shell command line; `input` is fed to its standard input.
CommandResult run_shell(const std::string& command_line, const std::string& input = "");

// A gzip-compressed tar of `parent/name` made by GNU tar.
std::vector<uint8_t> tar_gz_of(const std::string& parent, const std::string& name);

std::string base64_of_file(const std::string& path);

// The path of the release tool under test.
std::string release_tool();

}  // namespace lomis::testing
