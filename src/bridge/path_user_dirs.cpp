#include "bridge/path_user_dirs.h"

namespace lomis {
namespace {

void skip_blanks(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

bool take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// One line's folder for `key`, or nullopt when the line is about something else or is
// not in the file's format (a value must be quoted and be absolute or start with $HOME).
std::optional<std::string> folder_of_line(std::string_view line, std::string_view key, std::string_view home) {
  skip_blanks(line);
  if (!take(line, key)) return std::nullopt;
  skip_blanks(line);
  if (!take(line, "=")) return std::nullopt;
  skip_blanks(line);
  if (!take(line, "\"")) return std::nullopt;

  std::string folder;
  if (take(line, "$HOME")) {
    folder = home;
    if (!line.starts_with('/') && !line.starts_with('"')) return std::nullopt;
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  while (!line.empty() && line.front() != '"') {
    if (line.front() == '\\' && line.size() > 1) line.remove_prefix(1);
    folder += line.front();
    line.remove_prefix(1);
  }
  if (line.empty()) return std::nullopt;
  // "$HOME/" names the home folder itself.
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::optional<std::string> user_dir_from_file(std::string_view file_text, std::string_view key, std::string_view home) {
  std::optional<std::string> found;
  while (!file_text.empty()) {
    size_t end = file_text.find('\n');
    std::string_view line = file_text.substr(0, end);
    file_text.remove_prefix(end == std::string_view::npos ? file_text.size() : end + 1);
    if (auto folder = folder_of_line(line, key, home)) found = std::move(folder);
  }
  return found;
}

}  // namespace lomis
