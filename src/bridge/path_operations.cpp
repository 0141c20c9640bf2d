#include "bridge/path_operations.h"

#include <optional>

namespace lomis {
namespace {

std::vector<std::string_view> split_on_separator(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The named parts of a path as written: empty parts dropped, and "." dropped unless it
// leads a relative path (where it still says "here").
std::vector<std::string_view> written_parts(std::string_view path) {
  std::vector<std::string_view> parts;
  for (std::string_view part : split_on_separator(path)) {
    if (part.empty()) continue;
    if (part == "." && !(parts.empty() && !is_absolute_path(path))) continue;
    parts.push_back(part);
  }
  return parts;
}

std::string rebuild(bool absolute, const std::vector<std::string_view>& parts) {
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

// The last named part; none for a root, an empty path, "." or "..".
std::optional<std::string_view> file_name(std::string_view path) {
  std::vector<std::string_view> parts = written_parts(path);
  if (parts.empty() || parts.back() == "." || parts.back() == "..") return std::nullopt;
  return parts.back();
}

}  // namespace

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool has_parent_traversal(std::string_view path) {
  for (std::string_view part : split_on_separator(path)) {
    if (part == "..") return true;
  }
  return false;
}

std::string normalize_path(std::string_view path) {
  std::vector<std::string_view> kept;
  for (std::string_view part : split_on_separator(path)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string out = rebuild(is_absolute_path(path), kept);
  // An empty string names no path at all, so an empty outcome still answers a path.
  if (out.empty()) out = path == ".." ? ".." : ".";
  const bool trailing = !path.empty() && (path.back() == '/' || path.back() == '\\');
  if (trailing && out.back() != '/') out += '/';
  return out;
}

std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

std::string resolve_paths(const std::string& current_directory, const std::vector<std::string>& parts) {
  std::string resolved = current_directory;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (is_absolute_path(part)) {
      resolved = part;
      continue;
    }
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    resolved += part;
  }
  return normalize_path(resolved);
}

Result<std::string> parent_path(std::string_view path) {
  std::vector<std::string_view> parts = written_parts(path);
  if (parts.empty()) return fail(kNoParentText);
  parts.pop_back();
  std::string parent = rebuild(is_absolute_path(path), parts);
  return parent.empty() ? "." : parent;
}

Result<std::string> path_extension(std::string_view path) {
  std::optional<std::string_view> name = file_name(path);
  if (!name) return fail(kNoExtensionText);
  size_t dot = name->rfind('.');
  // A leading dot names a hidden file, not an extension; a trailing one names nothing.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name->size()) return fail(kNoExtensionText);
  return std::string(name->substr(dot + 1));
}

Result<std::string> path_basename(std::string_view path, std::string_view suffix) {
  std::optional<std::string_view> name = file_name(path);
  if (!name) return fail(kNoBasenameText);
  // Removing a suffix equal to the whole name would answer an empty name.
  if (!suffix.empty() && name->size() > suffix.size() && name->ends_with(suffix)) {
    name->remove_suffix(suffix.size());
  }
  return std::string(*name);
}

}  // namespace lomis
