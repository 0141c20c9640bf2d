#pragma once
// For tests only: lets a test trust the throw-away certificate authority of its local
// HTTPS server. Nothing in the settings or from the page reaches this.

#include <filesystem>
#include <optional>

namespace lomis {

// A PEM file of certificate authorities trusted by every later request of this process,
// besides the system's own; nullopt goes back to the system's alone.
void set_extra_ca_file_for_tests(std::optional<std::filesystem::path> file);

std::optional<std::filesystem::path> extra_ca_file_for_tests();

}  // namespace lomis
