// lomis-release as a release engineer uses it: help, usage errors, keys,
// packing a bundle and writing the release manifest.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "base/json.h"
#include "install_test_support.h"
#include "update/archive_extract.h"
#include "update/install_elevation.h"
#include "update/signature.h"

namespace lomis {
namespace {

using testing::run_shell;

class ReleaseToolTest : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return shell_quote(dir / name); }
  // Runs the release tool through the shell. input feeds standard input for commands that prompt
  // for a password.
  testing::CommandResult tool(const std::string& arguments, const std::string& input = "") const {
    return run_shell(shell_quote(testing::release_tool()) + " " + arguments, input);
  }
  testing::ScratchDirectory dir;
};

TEST_F(ReleaseToolTest, EveryCommandExplainsItself) {
  const auto overview = tool("--help");
  EXPECT_EQ(overview.exit_code, 0);
  for (const std::string command : {"keygen", "sign", "verify", "pack", "manifest"}) {
    // print_tool_help pads each name to nine columns with a space after it, so "manifest" (8
    // characters) appears as "  manifest " followed by its summary.
    EXPECT_NE(overview.out.find("  " + command + " "), std::string::npos) << command;
    const auto help = tool(command + " --help");
    EXPECT_EQ(help.exit_code, 0) << command;
    // Each command's own help must begin with its usage line.
    EXPECT_TRUE(help.out.starts_with("Usage: lomis-release " + command)) << help.out;
  }
}

TEST_F(ReleaseToolTest, MistakesFailWithAReason) {
  struct Case {
    std::string arguments;
    std::string error;
  };
  // Only a non-zero exit and a fragment of stderr are checked. An empty argument list makes main
  // print the whole usage to stderr. The cases cover a repeated option, a missing required option,
  // the same file for both keys, a missing bundle directory, a wrong count of positional arguments
  // and a missing --version.
  const Case cases[] = {
      {"", "Usage: lomis-release COMMAND"},
      {"publish", "unknown command 'publish'"},
      {"sign -z", "unknown option -z"},
      {"sign -m", "option -m needs a value"},
      {"sign -m a -m b", "option -m is given twice"},
      {"sign -m file", "option -s is required"},
      {"keygen -p " + at("k.pub"), "option -s is required"},
      {"keygen -W -p " + at("same") + " -s " + at("same"), "different files"},
      {"pack " + at("missing.app") + " " + at("out.tar.gz"), "is not a directory"},
      {"pack " + at("only-one"), "expected BUNDLE_DIR and OUT.tar.gz"},
      {"manifest -o " + at("latest.json"), "option --version is required"},
  };
  for (const auto& c : cases) {
    const auto result = tool(c.arguments);
    EXPECT_NE(result.exit_code, 0) << c.arguments;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << c.arguments << ": " << result.err;
  }
}

TEST_F(ReleaseToolTest, KeygenKeepsExistingKeysUnlessForced) {
  const std::string keygen = "keygen -W -p " + at("k.pub") + " -s " + at("k.key");
  ASSERT_EQ(tool(keygen).exit_code, 0);
  const std::string first_key = testing::read_file(dir / "k.key");
  // A second keygen on the same paths must fail and leave k.key byte for byte as before.
  const auto again = tool(keygen);
  EXPECT_NE(again.exit_code, 0);
  EXPECT_NE(again.err.find("already exists (use -f to overwrite it)"), std::string::npos) << again.err;
  EXPECT_EQ(testing::read_file(dir / "k.key"), first_key);
  // With -f the key is replaced, and the test expects its new contents to differ from the first
  // key.
  ASSERT_EQ(tool(keygen + " -f").exit_code, 0);
  EXPECT_NE(testing::read_file(dir / "k.key"), first_key);
}

TEST_F(ReleaseToolTest, PackWritesOneTopLevelDirectoryKeepingModesLinksAndTimes) {
  // Each entry gives a path, a kind, the content or link target, and a mode. The tree includes a
  // 0600 file, a 0700 directory, a relative link and a dangling absolute link, so modes and both
  // kinds of link must round-trip.
  testing::build_tree(dir / "build/Lomis.app", {
                                                   {"Contents/MacOS/lomis", "file", "#!/bin/sh\n", 0755},
                                                   {"Contents/Resources/key", "file", "k", 0600},
                                                   {"Contents/Resources/locked", "dir", "", 0700},
                                                   {"Contents/Frameworks/A/lib", "file", "lib", 0644},
                                                   {"Contents/Frameworks/Current", "link", "A", 0777},
                                                   {"Contents/Frameworks/dangling", "link", "/nowhere", 0777},
                                               });
  // The trailing slash on the bundle path must not change the top-level name: the archive listing,
  // cut at the first slash and deduplicated, must be just "Lomis.app".
  const auto packed = tool("pack " + at("build/Lomis.app/") + " " + at("Lomis 2.0.tar.gz"));
  ASSERT_EQ(packed.exit_code, 0) << packed.err;

  const auto listed = run_shell("tar tzf " + at("Lomis 2.0.tar.gz") + " | cut -d/ -f1 | sort -u");
  EXPECT_EQ(listed.out, "Lomis.app\n");
  ASSERT_EQ(
      run_shell("mkdir " + at("by-tar") + " && tar xzf " + at("Lomis 2.0.tar.gz") + " -C " + at("by-tar")).exit_code,
      0);
  // System tar must recreate the bundle exactly under by-tar/Lomis.app.
  EXPECT_EQ(testing::snapshot(dir / "by-tar/Lomis.app"), testing::snapshot(dir / "build/Lomis.app"));

  std::filesystem::create_directories(dir / "by-updater");
  ASSERT_TRUE(extract_update_archive(testing::read_bytes(dir / "Lomis 2.0.tar.gz"), dir / "by-updater"));
  // Here the updater's result is compared directly with the bundle, so the test expects its
  // contents right under by-updater, without the Lomis.app level.
  EXPECT_EQ(testing::snapshot(dir / "by-updater"), testing::snapshot(dir / "build/Lomis.app"));
}

TEST_F(ReleaseToolTest, PackRefusesWhatAnUpdateCannotHoldAndLeavesNoOutput) {
  testing::build_tree(dir / "build/Lomis.app", {{"Contents/MacOS/lomis", "file", "x", 0755}});
  // A FIFO is neither a file, a directory nor a link, so pack must refuse it.
  ASSERT_EQ(run_shell("mkfifo " + at("build/Lomis.app/Contents/pipe")).exit_code, 0);
  const auto with_fifo = tool("pack " + at("build/Lomis.app") + " " + at("out.tar.gz"));
  EXPECT_NE(with_fifo.exit_code, 0);
  EXPECT_NE(with_fifo.err.find("is not a file, directory or symbolic link"), std::string::npos) << with_fifo.err;
  // The only entry left in the scratch directory must be the build tree, meaning the failed pack
  // wrote no partial archive.
  EXPECT_EQ(testing::list_directory(dir.path()), std::vector<std::string>{"build"});

  std::filesystem::remove(dir / "build/Lomis.app/Contents/pipe");
  // With the pipe gone, an output path inside the bundle directory is refused with its own
  // message.
  const auto inside = tool("pack " + at("build/Lomis.app") + " " + at("build/Lomis.app/Contents/out.tar.gz"));
  EXPECT_NE(inside.exit_code, 0);
  EXPECT_NE(inside.err.find("must not be written inside the bundle"), std::string::npos) << inside.err;
}

// SetUp leaves a key pair, an archive and its app.tar.gz.minisig, which every manifest call passes
// with --signature.
class ManifestTest : public ReleaseToolTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(tool("keygen -W -p " + at("k.pub") + " -s " + at("k.key")).exit_code, 0);
    testing::write_file(dir / "app.tar.gz", "archive");
    ASSERT_EQ(tool("sign -s " + at("k.key") + " -m " + at("app.tar.gz")).exit_code, 0);
  }
  testing::CommandResult manifest(const std::string& version, const std::string& platform,
                                  const std::string& extra = "") const {
    // The URL is built from the platform name, so each platform entry gets a distinct url.
    return tool("manifest -o " + at("latest.json") + " --version " + version + " --platform " + platform +
                " --url https://releases.example/" + platform + ".tar.gz --signature " + at("app.tar.gz.minisig") +
                extra);
  }
  // Parses latest.json afresh on every call, so each check sees what the last command wrote.
  Json read_manifest() const { return Json::parse(testing::read_file(dir / "latest.json")); }
};

TEST_F(ManifestTest, WritesAStaticManifestWhoseSignatureTheProgramAccepts) {
  // The version is given with a leading "v", and the manifest must store it as "1.4.0".
  const auto written = manifest("v1.4.0", "linux-x86_64", " --notes 'Faster start' --pub-date 2024-05-01T12:00:00Z");
  ASSERT_EQ(written.exit_code, 0) << written.err;
  const Json json = read_manifest();
  EXPECT_EQ(json["version"], "1.4.0");
  EXPECT_EQ(json["notes"], "Faster start");
  EXPECT_EQ(json["pub_date"], "2024-05-01T12:00:00Z");
  const Json& entry = json["platforms"]["linux-x86_64"];
  EXPECT_EQ(entry["url"], "https://releases.example/linux-x86_64.tar.gz");

  // --pubkey prints the base64 of the whole public key file plus a newline. With the newline
  // dropped, the key and the manifest's signature field must pass verify_update_signature exactly
  // as the program would receive them.
  const auto pubkey = tool("manifest --pubkey " + at("k.pub"));
  ASSERT_EQ(pubkey.exit_code, 0) << pubkey.err;
  EXPECT_EQ(pubkey.out, testing::base64_of_file(dir / "k.pub") + "\n");
  EXPECT_TRUE(verify_update_signature(testing::read_bytes(dir / "app.tar.gz"), entry["signature"].get<std::string>(),
                                      pubkey.out.substr(0, pubkey.out.size() - 1)));
}

TEST_F(ManifestTest, KeepsOtherPlatformsOfTheSameReleaseOnlyAndStampsADate) {
  ASSERT_EQ(manifest("1.4.0", "linux-x86_64").exit_code, 0);
  // A second platform of the same version is added beside the first. Without --pub-date, a UTC
  // timestamp in the shown form is written.
  ASSERT_EQ(manifest("1.4.0", "darwin-aarch64-app").exit_code, 0);
  Json json = read_manifest();
  EXPECT_EQ(json["platforms"].size(), 2u);
  EXPECT_TRUE(std::regex_match(json["pub_date"].get<std::string>(),
                               std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")));

  // A new release must not inherit entries that point at the old archives.
  ASSERT_EQ(manifest("1.5.0", "linux-x86_64").exit_code, 0);
  // Moving to version 1.5.0 drops darwin-aarch64-app, leaving only the platform just written.
  json = read_manifest();
  EXPECT_EQ(json["version"], "1.5.0");
  EXPECT_EQ(json["platforms"].size(), 1u);
  EXPECT_TRUE(json["platforms"].contains("linux-x86_64"));
}

TEST_F(ManifestTest, RefusesBadValuesAndLeavesTheManifestAlone) {
  ASSERT_EQ(manifest("1.4.0", "linux-x86_64").exit_code, 0);
  const std::string before = testing::read_file(dir / "latest.json");
  testing::write_file(dir / "bad.minisig", "not a signature\n");
  // The cases are, in order: a version that is not numeric, a URL without a scheme, a signature
  // file that does not parse, and a pub-date that is not a timestamp.
  const std::string cases[] = {
      "manifest -o " + at("latest.json") + " --version 1.x --platform p --url https://a/b --signature " +
          at("app.tar.gz.minisig"),
      "manifest -o " + at("latest.json") + " --version 1.5.0 --platform p --url 'not a url' --signature " +
          at("app.tar.gz.minisig"),
      "manifest -o " + at("latest.json") + " --version 1.5.0 --platform p --url https://a/b --signature " +
          at("bad.minisig"),
      "manifest -o " + at("latest.json") +
          " --version 1.5.0 --platform p --url https://a/b --pub-date yesterday "
          "--signature " +
          at("app.tar.gz.minisig"),
  };
  for (const auto& arguments : cases) {
    const auto result = tool(arguments);
    EXPECT_NE(result.exit_code, 0) << arguments;
    EXPECT_FALSE(result.err.empty()) << arguments;
    // Each refusal must leave latest.json identical to the successful first write.
    EXPECT_EQ(testing::read_file(dir / "latest.json"), before) << arguments;
  }
}

}  // namespace
}  // namespace lomis
