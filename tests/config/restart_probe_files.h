#pragma once
// A fresh directory per test and the file in it where the restart probe reports the
// arguments it was started with.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lomis::test_support {

class TempDirectory {
 public:
  TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lomis-config-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern) : std::filesystem::path();
  }
  ~TempDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Points the probe at a file of this test's own directory for as long as it lives.
class ProbeOutput {
 public:
  ProbeOutput() : file_(directory_.path() / "arguments.txt") { setenv("LOMIS_RESTART_PROBE_OUT", file_.c_str(), 1); }
  ~ProbeOutput() { unsetenv("LOMIS_RESTART_PROBE_OUT"); }

  const std::filesystem::path& directory() const { return directory_.path(); }

  // The probe's arguments, its program path first; nullopt when no probe reported in time.
  std::optional<std::vector<std::string>> wait_for_arguments(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!std::filesystem::exists(file_)) {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(file_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  bool reported() const { return std::filesystem::exists(file_); }

 private:
  TempDirectory directory_;
  std::filesystem::path file_;
};

}  // namespace lomis::test_support
