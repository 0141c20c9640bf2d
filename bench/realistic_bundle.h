#pragma once
// A generated release of about 210 MB in some 6,500 files, shaped like an application
// bundle (executables, libraries with version symlinks, images, scripts, locales), so
// the update benchmarks compress, sign and unpack realistic content.

#include <filesystem>
#include <string>

namespace lomis::bench {

void write_bytes(const std::filesystem::path& path, const std::string& bytes);
void generate_bundle(const std::filesystem::path& bundle);

}  // namespace lomis::bench
