#pragma once
// An application with the updater, on the headless platform, whose release store runs on
// 127.0.0.1 and whose installed bundle is a scratch directory holding "lomis".

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../../bridge/group_call_fixture.h"
#include "config/settings.h"
#include "loopback_server.h"
#include "shell/task_runtime.h"
#include "test_files.h"
#include "update/updater_group.h"

namespace lomis::test {

using test_support::kPageOrigin;
inline constexpr const char* kInstalledProgram = "the installed program 0.0.3";

class UpdaterAppTest : public test_support::GroupCallTest {
 protected:
  void configure(DeploymentValues& deployment, AppBuilder& builder) override {
    bundle_ = scratch_directory() / "LOMIS";
    std::filesystem::create_directories(bundle_);
    write_file(bundle_ / "lomis", kInstalledProgram);
    platform_.executable = (bundle_ / "lomis").string();

    deployment.updater_endpoint = store_.url("/latest.json");
    deployment.updater_pubkey = test_signing_key().pubkey_base64;
    deployment.updater_insecure_transport = true;
    builder.plugin(updater_group());
  }

 public:
  // Page commands answer from tasks that may still be ending; the application goes before
  // the release store it talks to.
  void TearDown() override {
    end_tasks();
    app_.reset();
  }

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
};

}  // namespace lomis::test
