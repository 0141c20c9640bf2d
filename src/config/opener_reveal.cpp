#include "config/opener_reveal.h"

#include <filesystem>
#include <system_error>

namespace lomis {

Result<std::vector<std::string>> canonical_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> canonical;
  for (const std::string& path : paths) {
    std::error_code error;
    // canonical("") names the working directory on some libraries; an empty path names nothing.
    if (path.empty()) return fail(std::make_error_code(std::errc::no_such_file_or_directory).message());
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (error) return fail(error.message());
    canonical.push_back(resolved.string());
  }
  return canonical;
}

}  // namespace lomis
