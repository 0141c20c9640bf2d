#pragma once
// The page's path operations on "/"-separated text paths. They work on the text alone
// and never touch the file system, so the answers do not depend on what exists on disk.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lomis {

inline constexpr const char* kNoParentText = "path does not have a parent";
inline constexpr const char* kNoExtensionText = "path does not have an extension";
inline constexpr const char* kNoBasenameText = "path does not have a basename";

// Drops "." parts and repeated separators and lets each ".." remove the part before it.
// A path that ends in "/" or a backslash keeps one trailing "/".
std::string normalize_path(std::string_view path);
// The parts joined with "/" (none added after a part that already ends with one), then
// normalized.
std::string join_paths(const std::vector<std::string>& parts);
// The parts applied in order from `current_directory`, each absolute one starting over.
std::string resolve_paths(const std::string& current_directory, const std::vector<std::string>& parts);
Result<std::string> parent_path(std::string_view path);
Result<std::string> path_extension(std::string_view path);
// The final part, without `suffix` when it ends with it.
Result<std::string> path_basename(std::string_view path, std::string_view suffix = {});
bool is_absolute_path(std::string_view path);
// Whether any "/"-separated part is "..".
bool has_parent_traversal(std::string_view path);

}  // namespace lomis
