// The program updating itself: installed into a scratch bundle, it checks a release store
// on 127.0.0.1 at start and when the user asks, installs a signed newer release over its
// own bundle, and restarts into it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "loopback_http_server.h"

namespace lomis::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Returns the whole file byte for byte. A missing file gives an empty string, which the report
// wait in run_program relies on while nothing has been written yet.
std::string read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// std::system returns 0 only when the shell exited with status 0, so any failing or missing tool
// makes this false.
bool run_quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// base64 -w0 writes a single line with no wrapping, which is what lets the result be embedded in
// the JSON manifest. If popen fails, the result is empty.
std::string base64_of(const fs::path& path) {
  std::string encoded;
  FILE* pipe = popen(("base64 -w0 '" + path.string() + "'").c_str(), "r");
  if (pipe == nullptr) return encoded;
  char buffer[4096];
  while (size_t read = fread(buffer, 1, sizeof buffer, pipe)) encoded.append(buffer, read);
  pclose(pipe);
  return encoded;
}

// A release store for one test: the web application's page, the manifest and a signed
// archive of the program at version 1.5.0, and the installed bundle at version 0.0.3.
class AppUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lomis-update-e2e-XXXXXX";
    // mkdtemp replaces the XXXXXX in pattern with a unique name and creates the directory; root_
    // is copied from the changed buffer.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // -W makes a key pair with no password, so signing later needs no input. The public key is
    // then passed to the program as the base64 of its whole key file.
    ASSERT_TRUE(run_quietly("minisign -G -W -p '" + (root_ / "key.pub").string() + "' -s '" + (root_ / "key.sec").string() + "'"));
    pubkey_ = base64_of(root_ / "key.pub");

    bundle_ = root_ / "installed" / "LOMIS";
    // The installed copy and the release copy are the same program; only the version file tells
    // them apart.
    make_bundle(bundle_, "0.0.3");
    make_bundle(root_ / "release" / "LOMIS", "1.5.0");
    // -C makes LOMIS the archive's top-level directory, matching the installed bundle's name.
    ASSERT_TRUE(run_quietly("tar -C '" + (root_ / "release").string() + "' -czf '" + (root_ / "release.tar.gz").string() + "' LOMIS"));
    // minisign -S writes the signature next to the archive as release.tar.gz.minisig.
    ASSERT_TRUE(run_quietly("minisign -S -s '" + (root_ / "key.sec").string() + "' -m '" + (root_ / "release.tar.gz").string() + "'"));
    archive_ = read_text(root_ / "release.tar.gz");
    signature_ = base64_of(root_ / "release.tar.gz.minisig");

    // The handler reads manifest_ at request time, so a publish after SetUp takes effect. Until
    // then "/latest.json" answers 404, which is the no-manifest case.
    auto server = LoopbackHttpServer::start([this](const HttpRequest& request) {
      if (request.path == "/") return HttpResponse{200, "text/html; charset=utf-8", "<!doctype html><title>LOMIS</title>"};
      if (request.path == "/latest.json" && !manifest_.empty()) return HttpResponse{200, "application/json", manifest_};
      if (request.path == "/release.tar.gz") return HttpResponse{200, "application/gzip", archive_};
      return HttpResponse{404, "text/plain", "not found"};
    });
    ASSERT_TRUE(server) << server.error().message;
    server_ = std::move(*server);
  }

  void TearDown() override { fs::remove_all(root_); }

  static void make_bundle(const fs::path& directory, const std::string& version) {
    fs::create_directories(directory);
    fs::copy_file(LOMIS_UPDATE_PROGRAM, directory / "lomis");
    write_text(directory / "version", version);
  }

  // The manifest names version 1.5.0 and the archive's URL on this server. The signature is passed
  // in, so a test can publish a valid one or one for other bytes.
  void publish(const std::string& signature) {
    manifest_ = R"({"version": "1.5.0", "notes": "Faster.", "url": ")" + server_->url("/release.tar.gz") +
                R"(", "signature": ")" + signature + R"("})";
  }

  // Starts the installed program with `script` and waits for the report to hold `line` (or
  // for the program to end when `line` is empty). The report's lines.
  std::vector<std::string> run_program(const std::string& script, const std::string& until_line = "") {
    fs::path report = root_ / "report";
    // One 90-second deadline covers the child's own timeout and the wait for the report after it.
    auto deadline = std::chrono::steady_clock::now() + 90s;
    // Qualified, because this member function of the same name hides the free run_program.
    ChildResult ended = lomis::testing::run_program({.command = {(bundle_ / "lomis").string()},
                                     .environment = {{"LOMIS_E2E_STORE", server_->url("/")},
                                                     {"LOMIS_E2E_PUBKEY", pubkey_},
                                                     {"LOMIS_E2E_REPORT", report.string()},
                                                     {"LOMIS_E2E_SCRIPT", script},
                                                     {"LOMIS_E2E_FINAL_VERSION", "1.5.0"}},
                                     .timeout = 90s,
                                     .capture_output = false});
    EXPECT_FALSE(ended.timed_out) << "the program did not end";
    EXPECT_EQ(ended.exit_code, 0);
    // What the program started before it ended may still be writing.
    while (!until_line.empty() && std::chrono::steady_clock::now() < deadline &&
           read_text(report).find(until_line + "\n") == std::string::npos) {
      // For example, the restart test waits here until "version=1.5.0" appears, a line the
      // restarted instance writes after the first one has ended.
      std::this_thread::sleep_for(100ms);
    }
    std::vector<std::string> lines;
    std::istringstream text(read_text(report));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }

  std::string installed_version() const { return read_text(bundle_ / "version"); }

  fs::path root_;
  fs::path bundle_;
  std::string pubkey_;
  std::string archive_;
  std::string signature_;
  std::string manifest_;
  std::unique_ptr<LoopbackHttpServer> server_;
};

// The "watch" script reports the initial version, the restart item's label with "|1" for enabled,
// and how many dialogs appeared. The version file changes even though no restart happens.
TEST_F(AppUpdateTest, TheAutomaticCheckInstallsSilentlyAndLightsUpTheRestartItem) {
  publish(signature_);
  EXPECT_EQ(run_program("watch"), (std::vector<std::string>{"version=0.0.3", "restart_item=Restart to Install Update (v1.5.0)|1",
                                                            "dialogs=0"}));
  EXPECT_EQ(installed_version(), "1.5.0");
}

// With no manifest, the restart item keeps its plain label and is disabled ("|0").
TEST_F(AppUpdateTest, WithoutAManifestNothingChanges) {
  EXPECT_EQ(run_program("watch"),
            (std::vector<std::string>{"version=0.0.3", "restart_item=Restart to Install Update|0", "dialogs=0"}));
  EXPECT_EQ(installed_version(), "0.0.3");
}

TEST_F(AppUpdateTest, AManualCheckReportsABadSignatureAndLeavesTheBundle) {
  write_text(root_ / "other", "other bytes");
  // A signature made with the same key but for other bytes, so only the match with the archive
  // fails.
  ASSERT_TRUE(run_quietly("minisign -S -s '" + (root_ / "key.sec").string() + "' -m '" + (root_ / "other").string() + "'"));
  publish(base64_of(root_ / "other.minisig"));
  EXPECT_EQ(run_program("manual"),
            (std::vector<std::string>{"version=0.0.3",
                                      "dialog=Update Error|Couldn't download the update: The signature verification failed"}));
  EXPECT_EQ(installed_version(), "0.0.3");
}

TEST_F(AppUpdateTest, RestartNowStartsTheNewVersion) {
  publish(signature_);
  // Three lines are expected: the old version, the Update Ready dialog, and the version reported
  // by the instance that starts after the restart.
  EXPECT_EQ(run_program("manual", "version=1.5.0"),
            (std::vector<std::string>{
                "version=0.0.3", "dialog=Update Ready|LOMIS 1.5.0 has been downloaded. Restart now to finish updating?",
                "version=1.5.0"}));
  EXPECT_EQ(installed_version(), "1.5.0");
}

}  // namespace
}  // namespace lomis::testing
