// One run of the whole update (download, signature check, installation) of a
// generated release of about 100 MB from a server on 127.0.0.1, against the
// shell pipeline an administrator would type for the same job:
//   curl -s -o FILE URL && minisign -Vm FILE -P KEY && tar xzf FILE -C DIR && mv ...
// Both sides run as child processes, alternating, and the medians are compared:
//   whole update time       vs  the shell pipeline      goal <= 1.1
//   whole update peak RSS   vs  1.2 x archive + 30 MB   goal <= 1.0
//
// Usage: update_pipeline_bench [WORK_DIR]   (default: a new directory in $TMPDIR or /tmp)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/encoding.h"
#include "realistic_bundle.h"
#include "base/json.h"
#include "base/url.h"
#include "update/download.h"
#include "update/install.h"
#include "update/install_elevation.h"
#include "update/install_files.h"
#include "update/update_offer.h"

namespace {

using lomis::bench::generate_bundle;
using lomis::bench::write_bytes;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRepetitions = 5;
constexpr const char* kArchiveName = "Lomis.app.tar.gz";
// The server gives up on its own even if the bench is killed half-way.
constexpr auto kServerLifetime = std::chrono::minutes(20);

[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "update_pipeline_bench: %s\n", why.c_str());
  std::exit(1);
}


std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string base64_of_file(const fs::path& path) {
  const std::string text = read_text(path);
  return lomis::base64_encode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The key line of a minisign public-key file, as `minisign -P` takes it.
std::string public_key_line(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // untrusted comment
  std::getline(in, line);
  return line;
}

std::string shell_quoted(const fs::path& path) { return lomis::shell_quote(path.string()); }

void run_or_give_up(const std::string& command, const char* what) {
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) give_up(std::string(what) + " failed");
}

// Serves one file, one connection at a time, on 127.0.0.1. Both sides of the
// comparison are served the same way, straight from the page cache.
class LoopbackFileServer {
 public:
  LoopbackFileServer(fs::path file, std::string path) : file_(std::move(file)), path_(std::move(path)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) give_up("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      give_up("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~LoopbackFileServer() {
    stopping_ = true;
    thread_.join();
    close(listener_);
  }
  LoopbackFileServer(const LoopbackFileServer&) = delete;
  LoopbackFileServer& operator=(const LoopbackFileServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + path_; }

 private:
  void run() {
    const auto deadline = Clock::now() + kServerLifetime;
    while (!stopping_ && Clock::now() < deadline) {
      pollfd ready{.fd = listener_, .events = POLLIN, .revents = 0};
      if (poll(&ready, 1, 200) <= 0) continue;
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      const timeval timeout{.tv_sec = 5, .tv_usec = 0};
      setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
      respond(connection);
      close(connection);
    }
  }

  void respond(int connection) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024) {
      const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      head.append(buffer, static_cast<size_t>(got));
    }
    if (!head.starts_with("GET " + path_ + " ")) {
      send_all(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    const int file = open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (file < 0 || fstat(file, &status) != 0) {
      if (file >= 0) close(file);
      send_all(connection, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    send_all(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                             std::to_string(status.st_size) + "\r\nConnection: close\r\n\r\n");
    off_t offset = 0;
    while (offset < status.st_size) {
      if (sendfile(connection, file, &offset, static_cast<size_t>(status.st_size - offset)) <= 0) break;
    }
    close(file);
  }

  static void send_all(int connection, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  fs::path file_;
  std::string path_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

// The whole update as the program runs it, in a process of its own so that its
// peak resident size counts nothing but the update.
int update_only(const char* url, const char* signature_file, const char* pubkey_file, const char* bundle,
                const char* temp) {
  auto download_url = lomis::Url::parse(url);
  if (!download_url) give_up(download_url.error().message);
  lomis::UpdateOffer offer{
      .current_version = "1.0.0",
      .version = "2.0.0",
      .date = std::nullopt,
      .body = std::nullopt,
      .target = "linux-x86_64",
      .download_url = *download_url,
      .signature = base64_of_file(signature_file),
      .raw_json = lomis::OrderedJson::object(),
      .headers = {},
      .client = {.no_proxy = true},
      .pubkey = base64_of_file(pubkey_file),
      .bundle_path = bundle,
  };
  const auto bytes = lomis::download_update(offer, nullptr, nullptr);
  if (!bytes) give_up(bytes.error().message);
  const lomis::InstallContext context{.bundle_path = bundle, .temp_directory = temp};
  const auto installed = lomis::install_update(*bytes, context);
  if (!installed) give_up(installed.error().message);
  return 0;
}

struct ChildRun {
  double seconds;
  long peak_kib;  // the largest resident size of the child or any process it waited for
};

ChildRun run_child(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child < 0) give_up("fork failed");
  if (child == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) give_up("wait4 failed");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) give_up("the run of " + arguments.front() + " failed");
  return {seconds, usage.ru_maxrss};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Marks the installed bundle so that a run which leaves it in place is caught.
const char* const kPreviousReleaseMark = "Contents/previous-release";

void mark_installed(const fs::path& bundle) { write_bytes(bundle / kPreviousReleaseMark, "installed before this run\n"); }

// After every run the bundle path must hold the released bundle whole, and the
// previous one must be gone with the working files, or the timing measured a
// job that was not done.
void check_installed(const fs::path& bundle, const fs::path& working_directory) {
  const fs::path executable = bundle / "Contents/MacOS/lomis";
  const bool released = fs::exists(executable) &&
                        (fs::status(executable).permissions() & fs::perms::owner_exec) != fs::perms::none &&
                        fs::file_size(executable) == (48u << 20) && fs::is_symlink(bundle / "Contents/Frameworks/Current") &&
                        fs::exists(bundle / "Contents/Frameworks/Current/libpart11.so") &&
                        fs::exists(bundle / "Contents/Resources/web/module49/chunk4999.js");
  if (!released) give_up("the bundle at " + bundle.string() + " is not the released one");
  if (fs::exists(bundle / kPreviousReleaseMark)) give_up("the bundle at " + bundle.string() + " was not replaced");
  for (const auto& entry : fs::directory_iterator(working_directory)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".minisig")) give_up("left behind after the update: " + entry.path().string());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "--update-only") {
    return update_only(argv[2], argv[3], argv[4], argv[5], argv[6]);
  }
  const fs::path work = fs::absolute(
      argc > 1 ? fs::path(argv[1]) : fs::path(lomis::user_temp_directory()) / "lomis-pipeline-bench");
  (void)lomis::remove_tree(work.string());
  fs::create_directories(work / "tmp");
  fs::create_directories(work / "shell");

  std::printf("generating the release in %s ...\n", work.c_str());
  generate_bundle(work / "build/Lomis.app");
  const fs::path archive = work / kArchiveName;
  run_or_give_up("tar czf " + shell_quoted(archive) + " -C " + shell_quoted(work / "build") + " Lomis.app", "tar czf");
  (void)lomis::remove_tree((work / "build").string());
  run_or_give_up("minisign -G -W -p " + shell_quoted(work / "key.pub") + " -s " + shell_quoted(work / "key.sec") + " >/dev/null",
                 "minisign -G");
  run_or_give_up("minisign -S -s " + shell_quoted(work / "key.sec") + " -m " + shell_quoted(archive) + " >/dev/null",
                 "minisign -S");
  const fs::path signature = work / (std::string(kArchiveName) + ".minisig");
  const double archive_mb = static_cast<double>(fs::file_size(archive)) / (1 << 20);
  std::printf("archive: %.1f MB\n", archive_mb);

  LoopbackFileServer server(archive, std::string("/") + kArchiveName);
  const std::string url = server.url();

  // Two installed bundles, one per side, each replaced on every run.
  const fs::path our_bundle = work / "ours/Applications/Lomis.app";
  const fs::path shell_bundle = work / "theirs/Applications/Lomis.app";
  fs::create_directories(our_bundle / "Contents/MacOS");
  fs::create_directories(shell_bundle / "Contents/MacOS");

  // The signature sits beside the download, where minisign looks for it; the
  // program has it from the manifest. Neither side's time includes fetching it.
  const fs::path shell_work = work / "shell";
  const fs::path downloaded = shell_work / kArchiveName;
  fs::copy_file(signature, shell_work / (std::string(kArchiveName) + ".minisig"));
  const std::string pipeline =
      "set -e; cd " + shell_quoted(shell_work) + "; curl -s --noproxy '*' -o " + shell_quoted(downloaded) + " '" + url +
      "' && minisign -Vqm " + shell_quoted(downloaded) + " -P " + shell_quoted(public_key_line(work / "key.pub")) +
      " && mkdir new && tar xzf " + shell_quoted(downloaded) + " -C new && mv " + shell_quoted(shell_bundle) +
      " old && mv new/Lomis.app " + shell_quoted(shell_bundle) + " && rm -rf old new " + shell_quoted(downloaded);

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::vector<std::string> program = {self,
                                            "--update-only",
                                            url,
                                            signature.string(),
                                            (work / "key.pub").string(),
                                            our_bundle.string(),
                                            (work / "tmp").string()};
  const std::vector<std::string> shell = {"/bin/sh", "-c", pipeline};

  std::vector<double> our_seconds, shell_seconds;
  long our_peak_kib = 0, shell_peak_kib = 0;
  for (int run = 0; run < kRepetitions; ++run) {
    // Alternate which side goes first, so neither always gets the warmer cache.
    for (int side = 0; side < 2; ++side) {
      if ((run + side) % 2 == 0) {
        mark_installed(our_bundle);
        const ChildRun ours = run_child(program);
        check_installed(our_bundle, work / "tmp");
        our_seconds.push_back(ours.seconds);
        our_peak_kib = std::max(our_peak_kib, ours.peak_kib);
      } else {
        mark_installed(shell_bundle);
        const ChildRun theirs = run_child(shell);
        check_installed(shell_bundle, shell_work);
        shell_seconds.push_back(theirs.seconds);
        shell_peak_kib = std::max(shell_peak_kib, theirs.peak_kib);
      }
    }
    std::printf("run %d: update %.3f s, shell pipeline %.3f s\n", run + 1, our_seconds.back(), shell_seconds.back());
  }

  const double ours = median(our_seconds);
  const double theirs = median(shell_seconds);
  const double peak_mb = static_cast<double>(our_peak_kib) / 1024;
  const double budget_mb = 1.2 * archive_mb + 30;
  std::printf("\nmedian of %d alternating runs, from %s\n", kRepetitions, url.c_str());
  std::printf("%-26s %10.3f s    %-24s %10.3f s    ratio %.2f (goal <= 1.10)\n", "download+verify+install", ours,
              "curl+minisign+tar+mv", theirs, ours / theirs);
  std::printf("%-26s %10.1f MB   %-24s %10.1f MB   ratio %.2f (goal <= 1.00)\n", "whole update peak memory", peak_mb,
              "1.2 x archive + 30 MB", budget_mb, peak_mb / budget_mb);
  std::printf("%-26s %10.1f MB   (largest single process of the shell pipeline, for reference)\n",
              "shell pipeline peak", static_cast<double>(shell_peak_kib) / 1024);

  (void)lomis::remove_tree(work.string());
  return 0;
}
