/*
 * Keeps a mutex-guarded list of normalized paths and answers whether a path falls inside one of
 * them by comparing path parts, not text.
 */
#include "bridge/dialog_allowed_locations.h"

#include <filesystem>
#include <memory>

namespace lomis {
namespace {

// Compared lexically: "a/b/../c" and "a/c" are the same place, and ".." cannot climb out of
// an allowed folder.
std::filesystem::path normal(const std::string& path) {
  std::filesystem::path result = std::filesystem::path(path).lexically_normal();
  // A trailing separator leaves an empty filename, so "/a/b/" becomes "/a/b"; the root keeps its
  // own form.
  if (result.has_filename() || result == result.root_path()) return result;
  return result.parent_path();
}

// How many parts `inner` has below `outer`, or -1 when it is not inside it.
long depth_below(const std::filesystem::path& outer, const std::filesystem::path& inner) {
  auto outer_part = outer.begin();
  auto inner_part = inner.begin();
  for (; outer_part != outer.end(); ++outer_part, ++inner_part) {
    // Parts are compared whole, so "/home/u" does not contain "/home/user".
    if (inner_part == inner.end() || *outer_part != *inner_part) return -1;
  }
  // For "/home/u" and "/home/u/d/f" the depth is 2.
  return std::distance(inner_part, inner.end());
}

struct AllowedFileLocationsSlot {
  std::shared_ptr<AllowedFileLocations> locations;
};

}  // namespace

void AllowedFileLocations::allow_file(const std::string& path) {
  std::lock_guard lock(mutex_);
  entries_.push_back({normal(path).string(), false, false});
}

void AllowedFileLocations::allow_folder(const std::string& path, bool recursive) {
  std::lock_guard lock(mutex_);
  entries_.push_back({normal(path).string(), true, recursive});
}

bool AllowedFileLocations::allows(const std::string& path) const {
  const std::filesystem::path wanted = normal(path);
  if (!wanted.is_absolute()) return false;
  std::lock_guard lock(mutex_);
  for (const AllowedLocation& entry : entries_) {
    long depth = depth_below(entry.path, wanted);
    // Depth 0 is the entry itself, file or folder; depth 1 a folder's direct entry; deeper needs
    // recursive.
    if (depth == 0) return true;
    if (entry.folder && (depth == 1 || (depth > 1 && entry.recursive))) return true;
  }
  return false;
}

std::vector<AllowedLocation> AllowedFileLocations::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

AllowedFileLocations& allowed_file_locations(const AppHandle& app) {
  // Called on every lookup; the returned reference is to the object the stored slot's pointer
  // owns.
  app.state().manage(AllowedFileLocationsSlot{std::make_shared<AllowedFileLocations>()});
  return *app.state().get<AllowedFileLocationsSlot>()->locations;
}

}  // namespace lomis
