// One run over a generated release of about 100 MB (compressed), printing
// each figure as a ratio against its baseline measured in the same run:
//   signature verification  vs  minisign -V            goal <= 1.0
//   extraction              vs  tar xzf                goal <= 1.0
//   installation peak RSS   vs  1.2 x archive + 30 MB  goal <= 1.0
//
// Usage: update_install_bench [WORK_DIR]   (default: a new directory in $TMPDIR or /tmp)

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "realistic_bundle.h"
#include "update/archive_extract.h"
#include "update/install.h"
#include "update/install_elevation.h"
#include "update/install_files.h"
#include "update/signature.h"

namespace {

using lomis::bench::generate_bundle;
using lomis::bench::write_bytes;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;


int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void must(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "update_install_bench: %s\n", what.c_str());
    std::exit(1);
  }
}

// The best of three runs: the machine is shared, and both sides of every
// ratio are timed the same way.
double seconds(
    const std::function<void()>& work, const std::function<void()>& before_each = [] {}) {
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    before_each();
    const auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

std::vector<uint8_t> read_all(const fs::path& path) {
  std::vector<uint8_t> bytes(fs::file_size(path));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::string quoted(const fs::path& path) { return lomis::shell_quote(path.string()); }

void print_ratio(const char* what, double measured, double baseline, const char* unit, const char* baseline_name) {
  std::printf("%-26s %10.3f %s   %-24s %10.3f %s   ratio %.2f\n", what, measured, unit, baseline_name, baseline, unit,
              measured / baseline);
}

// The installation as the program runs it: the archive read into memory,
// then installed over the bundle.
int install_only(const char* archive, const char* bundle, const char* temp) {
  const auto bytes = read_all(archive);
  const lomis::InstallContext context{.bundle_path = bundle, .temp_directory = temp};
  const auto installed = lomis::install_update(bytes, context);
  if (!installed) std::fprintf(stderr, "update_install_bench: %s\n", installed.error().message.c_str());
  return installed ? 0 : 1;
}

// Runs install_only() in a new process of this program, whose peak resident
// size then counts nothing but the installation.
long install_peak_kib(const char* self, const fs::path& archive, const fs::path& bundle, const fs::path& temp) {
  const pid_t child = fork();
  must(child >= 0, "fork failed");
  if (child == 0) {
    execl(self, self, "--install-only", archive.c_str(), bundle.c_str(), temp.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  must(wait4(child, &status, 0, &usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0,
       "the installation failed");
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--install-only") return install_only(argv[2], argv[3], argv[4]);
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::path(lomis::user_temp_directory()) / "lomis-install-bench";
  (void)lomis::remove_tree(work.string());
  fs::create_directories(work / "tmp");
  const fs::path source = work / "build/Lomis.app";

  std::printf("generating the release in %s ...\n", work.c_str());
  generate_bundle(source);
  const fs::path archive = work / "Lomis.app.tar.gz";
  must(run("tar czf " + quoted(archive) + " -C " + quoted(work / "build") + " Lomis.app") == 0, "tar czf failed");
  must(run("minisign -G -W -p " + quoted(work / "key.pub") + " -s " + quoted(work / "key.sec") + " >/dev/null") == 0,
       "minisign -G failed");
  must(run("minisign -S -s " + quoted(work / "key.sec") + " -m " + quoted(archive) + " >/dev/null") == 0,
       "minisign -S failed");
  const auto bytes = read_all(archive);
  const double archive_mb = static_cast<double>(bytes.size()) / (1 << 20);
  std::printf("archive: %.1f MB\n\n", archive_mb);

  // Signature verification: the program's check of bytes in memory, and the
  // release tool's whole process, each against minisign's whole process.
  const std::string signature = lomis::base64_encode(read_all(work / "Lomis.app.tar.gz.minisig"));
  const std::string pubkey = lomis::base64_encode(read_all(work / "key.pub"));
  const std::string verify_args = " -p " + quoted(work / "key.pub") + " -m " + quoted(archive) + " >/dev/null";
  const double minisign_verify = seconds([&] { must(run("minisign -V" + verify_args) == 0, "minisign -V failed"); });
  const double our_verify =
      seconds([&] { must(lomis::verify_update_signature(bytes, signature, pubkey).has_value(), "verify failed"); });
  const double tool_verify = seconds(
      [&] { must(run(quoted(LOMIS_RELEASE_TOOL) + " verify" + verify_args) == 0, "lomis-release verify failed"); });

  // Extraction of the same archive, each time into a fresh directory.
  const auto fresh = [&](const char* name) {
    return [&work, name] {
      (void)lomis::remove_tree((work / name).string());
      fs::create_directories(work / name);
    };
  };
  const double tar_extract = seconds(
      [&] { must(run("tar xzf " + quoted(archive) + " -C " + quoted(work / "by-tar")) == 0, "tar xzf failed"); },
      fresh("by-tar"));
  const double our_extract = seconds(
      [&] {
        must(lomis::extract_update_archive(bytes, (work / "by-updater").string()).has_value(), "extraction failed");
      },
      fresh("by-updater"));

  // Peak memory of a whole installation over an installed bundle.
  fs::create_directories(work / "Applications/Lomis.app/Contents/MacOS");
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const long peak_kib = install_peak_kib(self.c_str(), archive, work / "Applications/Lomis.app", work / "tmp");
  const double peak_mb = static_cast<double>(peak_kib) / 1024;
  const double memory_limit_mb = 1.2 * archive_mb + 30;

  print_ratio("verify (in the program)", our_verify, minisign_verify, "s", "minisign -V");
  print_ratio("verify (lomis-release)", tool_verify, minisign_verify, "s", "minisign -V");
  print_ratio("extract", our_extract, tar_extract, "s", "tar xzf");
  print_ratio("install peak memory", peak_mb, memory_limit_mb, "MB", "1.2 x archive + 30 MB");

  (void)lomis::remove_tree(work.string());
  return 0;
}
