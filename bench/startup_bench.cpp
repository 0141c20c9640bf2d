// Start-up cost of the program against the least a GTK 4 + WebKitGTK program does to show
// the same page (minimal_webview), measured in the same run, alternating:
//   - time from spawn until the page's first script runs (the load has committed): the
//     page's first <head> script requests /beacon, and the server timestamps it;
//   - resident memory once the page has loaded and settled, summed over the program and
//     every process it started (the web view's helpers).
// Prints each run, the medians and the ratios (program / baseline).
//   startup_bench [--runs N] [--settle-ms MS] [PROGRAM BASELINE]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loopback_http_server.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using lomis::testing::HttpRequest;
using lomis::testing::HttpResponse;
using lomis::testing::LoopbackHttpServer;

constexpr double kGoalRatio = 1.10;

constexpr const char* kPage = R"(<!doctype html>
<html><head><script>fetch('/beacon', {cache: 'no-store'});</script>
<title>LOMIS start-up</title>
<style>body { font: 15px sans-serif; margin: 2em; }</style></head>
<body><h1>LOMIS</h1><p>A page of ordinary size for the start-up benchmark.</p>
<script>addEventListener('load', () => fetch('/loaded', {cache: 'no-store'}));</script>
</body></html>)";

struct Sample {
  double start_ms = 0;
  double rss_mib = 0;
};

struct Options {
  int runs = 5;
  int settle_ms = 2000;
  std::string program = LOMIS_BENCH_PROGRAM;
  std::string baseline = LOMIS_BENCH_BASELINE;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if ((argument == "--runs" || argument == "--settle-ms") && i + 1 < argc) {
      int value = std::atoi(argv[++i]);
      if (value <= 0) return std::nullopt;
      (argument == "--runs" ? options.runs : options.settle_ms) = value;
    } else if (argument.starts_with("--")) {
      return std::nullopt;
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() == 2) {
    options.program = positional[0];
    options.baseline = positional[1];
  } else if (!positional.empty()) {
    return std::nullopt;
  }
  return options;
}

// Parent of every process, read from /proc/<pid>/stat (the command name may hold spaces
// and parentheses, so the fields are read after the last ')').
std::map<pid_t, pid_t> parent_table() {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    parents[std::stoi(name)] = parent;
  }
  return parents;
}

std::vector<pid_t> process_tree(pid_t root) {
  std::map<pid_t, pid_t> parents = parent_table();
  std::vector<pid_t> tree{root};
  for (size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, parent] : parents) {
      if (parent == tree[i]) tree.push_back(pid);
    }
  }
  return tree;
}

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}

bool alive(pid_t pid) { return kill(pid, 0) == 0; }

std::optional<HttpRequest> wait_for_request(const LoopbackHttpServer& server, const std::string& path,
                                            Clock::time_point since, Clock::time_point deadline) {
  while (Clock::now() < deadline) {
    for (const HttpRequest& request : server.requests()) {
      if (request.path == path && request.received >= since) return request;
    }
    std::this_thread::sleep_for(2ms);
  }
  return std::nullopt;
}

// Ends the program and everything it started, and waits until all of it is gone so that the
// next run starts on a quiet machine.
void end_tree(pid_t root) {
  std::vector<pid_t> tree = process_tree(root);
  kill(root, SIGTERM);
  waitpid(root, nullptr, 0);
  auto deadline = Clock::now() + 5s;
  while (Clock::now() < deadline && std::any_of(tree.begin() + 1, tree.end(), alive)) {
    std::this_thread::sleep_for(10ms);
  }
  for (size_t i = 1; i < tree.size(); ++i) {
    if (alive(tree[i])) kill(tree[i], SIGKILL);
  }
}

std::optional<Sample> measure(const std::string& executable, const LoopbackHttpServer& server, int settle_ms) {
  std::string address = server.url("/");
  char* argv[] = {const_cast<char*>(executable.c_str()), address.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The baseline has no log writer of its own; its diagnostics would bury the table.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  Clock::time_point spawned = Clock::now();
  pid_t pid = 0;
  int error = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", executable.c_str(), std::strerror(error));
    return std::nullopt;
  }

  auto deadline = spawned + 60s;
  std::optional<HttpRequest> beacon = wait_for_request(server, "/beacon", spawned, deadline);
  std::optional<HttpRequest> loaded = beacon ? wait_for_request(server, "/loaded", spawned, deadline) : std::nullopt;
  std::optional<Sample> sample;
  if (loaded) {
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    long total_kib = 0;
    for (pid_t member : process_tree(pid)) total_kib += resident_kib(member);
    sample = Sample{std::chrono::duration<double, std::milli>(beacon->received - spawned).count(), total_kib / 1024.0};
  } else {
    std::fprintf(stderr, "%s did not load the page within 60 s\n", executable.c_str());
  }
  end_tree(pid);
  return sample;
}

double minimum(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: %s [--runs N] [--settle-ms MS] [PROGRAM BASELINE]\n", argv[0]);
    return 2;
  }
  // Both programs render the same way; the program would set this itself, the baseline not.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);

  auto server = LoopbackHttpServer::start([](const HttpRequest& request) {
    if (request.path == "/") return HttpResponse{200, "text/html; charset=utf-8", kPage};
    if (request.path == "/beacon" || request.path == "/loaded") return HttpResponse{204, "text/plain", ""};
    return HttpResponse{404, "text/plain", "not found"};
  });
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().message.c_str());
    return 1;
  }

  const std::string names[2] = {"lomis", "minimal"};
  const std::string executables[2] = {options->program, options->baseline};
  // One unrecorded run each first: the disk cache then serves both alike.
  for (const std::string& executable : executables) {
    if (!measure(executable, **server, options->settle_ms)) return 1;
  }

  std::vector<double> start_ms[2];
  std::vector<double> rss_mib[2];
  std::printf("%-4s %-8s %12s %12s\n", "run", "program", "start (ms)", "RSS (MiB)");
  for (int run = 0; run < options->runs; ++run) {
    // Alternate who goes first, so neither always inherits the other's after-effects.
    for (int turn = 0; turn < 2; ++turn) {
      int which = (run + turn) % 2;
      std::optional<Sample> sample = measure(executables[which], **server, options->settle_ms);
      if (!sample) return 1;
      start_ms[which].push_back(sample->start_ms);
      rss_mib[which].push_back(sample->rss_mib);
      std::printf("%-4d %-8s %12.1f %12.1f\n", run + 1, names[which].c_str(), sample->start_ms, sample->rss_mib);
      std::fflush(stdout);
    }
  }

  double start_ratio = median(start_ms[0]) / median(start_ms[1]);
  double rss_ratio = median(rss_mib[0]) / median(rss_mib[1]);
  std::printf("\nmedian   lomis: start %.1f ms, RSS %.1f MiB\n", median(start_ms[0]), median(rss_mib[0]));
  std::printf("median minimal: start %.1f ms, RSS %.1f MiB\n", median(start_ms[1]), median(rss_mib[1]));
  std::printf("ratio of medians (lomis / minimal): start %.3f, RSS %.3f (goal <= %.2f: %s)\n", start_ratio,
              rss_ratio, kGoalRatio, start_ratio <= kGoalRatio && rss_ratio <= kGoalRatio ? "met" : "NOT met");
  // On a shared machine the fastest run is the one least disturbed by others.
  std::printf("ratio of minimums (lomis / minimal): start %.3f, RSS %.3f\n",
              minimum(start_ms[0]) / minimum(start_ms[1]), minimum(rss_mib[0]) / minimum(rss_mib[1]));
  return 0;
}
