#pragma once
// An application with the updater, on the headless platform, whose release store runs on
// 127.0.0.1 and whose installed bundle is a scratch directory holding "lomis".

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "loopback_server.h"
#include "platform/headless/headless_platform.h"
#include "shell/app.h"
#include "shell/task_runtime.h"
#include "test_files.h"
#include "update/updater_group.h"

namespace lomis::test {

inline constexpr const char* kPageOrigin = "http://127.0.0.1:8123";
inline constexpr const char* kInstalledProgram = "the installed program 0.0.3";

class UpdaterAppTest : public ::testing::Test {
 public:
  void SetUp() override {
    bundle_ = scratch_directory() / "LOMIS";
    std::filesystem::create_directories(bundle_);
    write_file(bundle_ / "lomis", kInstalledProgram);
    platform_.executable = (bundle_ / "lomis").string();

    DeploymentValues deployment = DeploymentValues::built_in();
    deployment.web_app_url = std::string(kPageOrigin) + "/";
    deployment.updater_endpoint = store_.url("/latest.json");
    deployment.updater_pubkey = test_signing_key().pubkey_base64;
    deployment.updater_insecure_transport = true;
    AppBuilder builder = AppBuilder::with_shell_defaults();
    builder.plugin(updater_group());
    auto built = builder.build(AppSettings(deployment), platform_);
    ASSERT_TRUE(built) << built.error().message;
    app_.emplace(*built);
    platform::WindowOptions options;
    options.label = "main";
    options.url = std::string(kPageOrigin) + "/";
    ASSERT_TRUE(platform_.create_window(options));
  }

  // Page commands answer from tasks that may still be ending.
  void TearDown() override { end_tasks(); }

  // Serves at /release.tar.gz the archive of a new bundle holding `program`, and returns it.
  std::string publish_release(const std::string& program) {
    std::filesystem::path source = scratch_directory() / "LOMIS";
    std::filesystem::create_directories(source);
    write_file(source / "lomis", program);
    std::filesystem::path archive = source.parent_path() / "release.tar.gz";
    EXPECT_TRUE(run_quietly("tar -C '" + source.parent_path().string() + "' -czf '" + archive.string() + "' LOMIS"));
    std::string bytes = read_file(archive);
    store_.serve("/release.tar.gz", body_response(bytes));
    return bytes;
  }

  // A manifest of `version` whose archive is /release.tar.gz.
  void serve_manifest(const std::string& version, const std::string& signature) {
    store_.serve("/latest.json", body_response(R"({"version": ")" + version + R"(", "notes": "Faster.", "url": ")" +
                                               store_.url("/release.tar.gz") + R"(", "signature": ")" + signature +
                                               R"("})"));
  }

  LoopbackServer store_;
  std::filesystem::path bundle_;
  platform::HeadlessPlatform platform_;
  std::optional<AppHandle> app_;
};

}  // namespace lomis::test
