// URL parsing throughput: this parser against Node's URL class on the same
// corpus, both timed inside their own process in the same run.
//
//   url_bench [seconds per measurement, default 1]
//
// Prints "url parse: lomis X ns/url, node Y ns/url, ratio (node/lomis) Z" for
// the whole corpus, then the same for the inputs that parse (Node pays for an
// exception on every failure, which the first figure includes).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/json.h"
#include "base/url.h"
#include "url_corpus.h"

namespace {

using lomis::Url;
using lomis::url_corpus::UrlCase;

size_t parse_all(const std::vector<UrlCase>& cases) {
  size_t characters = 0;
  for (const UrlCase& one : cases) {
    if (one.base) {
      // Node parses the base text on every call too.
      const auto base = Url::parse(*one.base);
      const auto url = base ? Url::parse(one.input, &*base) : base;
      characters += url ? url->href().size() : 1;
    } else {
      const auto url = Url::parse(one.input);
      characters += url ? url->href().size() : 1;
    }
  }
  return characters;
}

double lomis_ns_per_url(const std::vector<UrlCase>& cases, double seconds) {
  size_t sink = 0;
  for (int i = 0; i < 3; ++i) sink += parse_all(cases);
  size_t rounds = 0;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::duration<double> elapsed{};
  while (rounds < 10 || elapsed.count() < seconds) {
    sink += parse_all(cases);
    ++rounds;
    elapsed = std::chrono::steady_clock::now() - start;
  }
  if (sink == 0) std::puts("");  // keeps the loop from being optimised away
  return elapsed.count() * 1e9 / static_cast<double>(rounds * cases.size());
}

std::optional<double> node_ns_per_url(const std::vector<UrlCase>& cases, double seconds) {
  const auto path =
      std::filesystem::temp_directory_path() / ("lomis_url_bench_" + std::to_string(getpid()) + ".jsonl");
  {
    std::ofstream file(path, std::ios::binary);
    for (const UrlCase& one : cases) {
      lomis::Json line{{"input", one.input}};
      if (one.base) line["base"] = *one.base;
      file << line.dump() << '\n';
    }
  }
  const std::string command = std::string("node '") + LOMIS_URL_NODE_BENCH + "' '" + path.string() + "' " +
                              std::to_string(static_cast<long long>(seconds * 1e9));
  FILE* pipe = popen(command.c_str(), "r");
  std::optional<double> result;
  if (pipe != nullptr) {
    double value = 0;
    if (std::fscanf(pipe, "%lf", &value) == 1) result = value;
    if (pclose(pipe) != 0) result.reset();
  }
  std::filesystem::remove(path);
  return result;
}

bool report(const char* label, const std::vector<UrlCase>& cases, double seconds) {
  const auto node = node_ns_per_url(cases, seconds);
  const double lomis = lomis_ns_per_url(cases, seconds);
  if (!node) {
    std::printf("url parse%s: lomis %.1f ns/url, node unavailable (is Node.js installed?)\n", label, lomis);
    return false;
  }
  std::printf("url parse%s: lomis %.1f ns/url, node %.1f ns/url, ratio (node/lomis) %.2f\n", label, lomis, *node,
              *node / lomis);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
  const std::vector<UrlCase> corpus = lomis::url_corpus::corpus();
  std::vector<UrlCase> parsing;
  for (const UrlCase& one : corpus) {
    const auto base = one.base ? Url::parse(*one.base) : std::optional<lomis::Result<Url>>();
    if (base && !*base) continue;
    if (Url::parse(one.input, base ? &**base : nullptr)) parsing.push_back(one);
  }
  std::printf("corpus: %zu URLs, %zu of them valid\n", corpus.size(), parsing.size());
  const bool whole = report("", corpus, seconds);
  const bool valid = report(" (valid URLs only)", parsing, seconds);
  return whole && valid ? 0 : 1;
}
