/*
 * Reads the running process's executable path from the /proc/self/exe link and its arguments from
 * /proc/self/cmdline. The path stays empty when the link cannot be read.
 */
#include "platform/gtk/gtk_process_start.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace lomis::platform::gtk {

ProcessStart read_process_start() {
  ProcessStart start;
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) start.executable = executable.string();

  // The kernel keeps the arguments NUL-separated, each one ending in a NUL.
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  size_t begin = 0;
  // For example, "a\0\0b\0" gives "a", "" and "b": the final NUL adds no empty argument, and a
  // last argument with no NUL still counts.
  while (begin < text.size()) {
    size_t end = text.find('\0', begin);
    if (end == std::string::npos) end = text.size();
    start.arguments.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return start;
}

}  // namespace lomis::platform::gtk
