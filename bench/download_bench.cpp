// Downloading a 100 MB update archive from a server on 127.0.0.1, against
// `curl -s -o /dev/null` of the same URL in the same run. Prints the median of five
// runs of download_update and its ratio to curl's median, with and without the time
// of the signature check that download_update includes and curl does not.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "test_files.h"
#include "update/download.h"
#include "update/signature.h"

namespace {

using Clock = std::chrono::steady_clock;

// There are 100 pieces of 1 MiB, 104,857,600 bytes in all, handed to the server piece by piece.
constexpr size_t kPieceBytes = 1 << 20;
constexpr size_t kPieces = 100;
constexpr int kRuns = 5;

// Every byte comes from an xorshift generator with a fixed seed, so each run serves the same body
// and the signature made below matches it.
std::vector<std::string> make_body() {
  std::vector<std::string> pieces(kPieces, std::string(kPieceBytes, '\0'));
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (std::string& piece : pieces) {
    for (char& c : piece) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      c = static_cast<char>(state);
    }
  }
  return pieces;
}

template <class Work>
double seconds_of(Work work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// This takes the upper middle for an even count. With kRuns = 5 it takes the third value after
// sorting.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void print_ratio(const char* what, double measured, double baseline) {
  std::printf("%-34s %8.3f s   curl -s -o /dev/null %8.3f s   ratio %.2f\n", what, measured, baseline,
              measured / baseline);
}

[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "download_bench: %s\n", why.c_str());
  std::exit(1);
}

}  // namespace

int main() {
  using namespace lomis;
  const std::vector<std::string> pieces = make_body();
  std::string whole;
  // The whole body is joined here only so it can be signed. It is released once the offer holds
  // the signature, so it does not hold about 100 MB during the timed runs.
  whole.reserve(kPieces * kPieceBytes);
  for (const std::string& piece : pieces) whole += piece;

  test::LoopbackServer store;
  test::ScriptedResponse response;
  response.pieces = pieces;
  store.serve("/archive.tar.gz", response);
  const std::string url = store.url("/archive.tar.gz");

  // Both tools are checked before any timing, so a missing one stops the benchmark with a reason
  // instead of failing mid-run.
  if (!test::run_quietly("minisign -v")) give_up("minisign is not installed; it signs the archive");
  if (!test::run_quietly("curl --version")) give_up("curl is not installed; it is the baseline");
  // download_update checks this signature against the downloaded bytes, which is why the check's
  // time is measured on its own below.
  UpdateOffer offer{
      .current_version = "1.0.0",
      .version = "2.0.0",
      .date = std::nullopt,
      .body = std::nullopt,
      .target = "linux",
      .download_url = *Url::parse(url),
      .signature = test::sign_for_manifest(whole),
      .raw_json = OrderedJson::object(),
      .headers = {},
      .client = {},
      .pubkey = test::test_signing_key().pubkey_base64,
      .bundle_path = "/nonexistent",
  };
  whole.clear();
  whole.shrink_to_fit();

  // The URL is quoted for the shell that std::system starts, and the shell's start-up counts in
  // curl's time.
  const std::string curl_command = "curl -s -o /dev/null '" + url + "'";
  std::vector<double> ours, verify, curl;
  // Each run times curl, then download_update, then a second verification of the same bytes. The
  // verify median can then be taken off download_update's median.
  for (int run = 0; run < kRuns; ++run) {
    curl.push_back(seconds_of([&] {
      if (std::system(curl_command.c_str()) != 0) give_up("curl failed");
    }));
    std::vector<uint8_t> bytes;
    ours.push_back(seconds_of([&] {
      auto downloaded = download_update(offer, nullptr, nullptr);
      if (!downloaded) give_up(downloaded.error().message);
      bytes = std::move(*downloaded);
    }));
    verify.push_back(seconds_of([&] {
      if (!verify_update_signature(bytes, offer.signature, offer.pubkey)) give_up("verification failed");
    }));
  }

  // Integer division by 1,000,000 prints 104 for 104,857,600 bytes.
  std::printf("body: %zu MB from %s, median of %d runs\n\n", kPieces * kPieceBytes / 1000000, url.c_str(), kRuns);
  print_ratio("download_update", median(ours), median(curl));
  // This is a difference of medians, not the median of per-run differences.
  print_ratio("download_update less verification", median(ours) - median(verify), median(curl));
  return 0;
}
