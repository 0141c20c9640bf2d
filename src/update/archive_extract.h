#pragma once
// Unpacks an update archive (a gzip-compressed tar holding one bundle
// directory) from memory into a directory, dropping the first component of
// every entry's path. Nothing is ever written outside that directory: entries
// with absolute paths or "..", entries reached through a symbolic link, hard
// links to anything outside and device nodes fail the extraction.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/result.h"

namespace lomis {

// Test hook, called before each entry is unpacked: a non-zero errno value
// fails that entry as if the file system had refused it.
using BeforeEntryHook = std::function<int()>;

// `target_directory` must exist; entries overwrite what is there.
Status extract_update_archive(std::span<const uint8_t> archive, const std::string& target_directory,
                              const BeforeEntryHook& before_entry = {});

}  // namespace lomis
