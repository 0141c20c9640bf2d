// Started by the restart tests in place of the application: writes each argument it got
// on a line of its own to the file named by LOMIS_RESTART_PROBE_OUT, its program path first.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* out = std::getenv("LOMIS_RESTART_PROBE_OUT");
  if (out == nullptr) return 2;
  std::string part = std::string(out) + ".part";
  std::FILE* file = std::fopen(part.c_str(), "w");
  if (file == nullptr) return 3;
  for (int i = 0; i < argc; ++i) std::fprintf(file, "%s\n", argv[i]);
  if (std::fclose(file) != 0) return 4;
  // Renamed into place so that a reader never sees half the list.
  return std::rename(part.c_str(), out) == 0 ? 0 : 5;
}
