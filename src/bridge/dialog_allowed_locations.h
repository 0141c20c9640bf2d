#pragma once
// The file locations the user has handed to the application through a file panel: each
// chosen file, and each chosen folder (with everything below it when the page asked for
// that). One list per application, safe to use from any thread.

#include <mutex>
#include <string>
#include <vector>

#include "shell/app.h"

namespace lomis {

struct AllowedLocation {
  std::string path;
  // A folder: its direct entries are allowed too, and with `recursive` everything below it.
  bool folder = false;
  bool recursive = false;
  bool operator==(const AllowedLocation&) const = default;
};

class AllowedFileLocations {
 public:
  void allow_file(const std::string& path);
  void allow_folder(const std::string& path, bool recursive);
  // Whether an absolute path lies in an allowed location. Relative paths are never allowed:
  // what they name depends on the working directory.
  bool allows(const std::string& path) const;
  std::vector<AllowedLocation> entries() const;

 private:
  mutable std::mutex mutex_;
  std::vector<AllowedLocation> entries_;
};

AllowedFileLocations& allowed_file_locations(const AppHandle& app);

}  // namespace lomis
