// What a restart starts, with which arguments, and that it really starts it.

#include "config/process_restart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "restart_probe_files.h"

namespace lomis {
namespace {

namespace fs = std::filesystem;

// The given entry is pasted into the dict unchanged, so a test can supply a valid key, an odd
// value or nothing at all.
std::string info_plist(const std::string& executable_entry) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleIdentifier</key><string>com.lomis.desktop</string>
)" + executable_entry + R"(
  <key>CFBundleURLTypes</key><array><dict><key>CFBundleURLSchemes</key><array><string>lomis</string></array></dict></array>
</dict>
</plist>
)";
}

// <root>/Lomis.app/Contents/{Info.plist, MacOS/lomis}; returns the running executable.
fs::path make_bundle(const fs::path& root, const std::optional<std::string>& plist) {
  // The running executable holds the text "old" and cannot be run as a program.
  fs::path macos = root / "Lomis.app" / "Contents" / "MacOS";
  fs::create_directories(macos);
  std::ofstream(macos / "lomis") << "old";
  // With no plist, the bundle has no Info.plist at all.
  if (plist) std::ofstream(macos.parent_path() / "Info.plist") << *plist;
  return macos / "lomis";
}

// The declared name is read with XML entities decoded. A missing plist, a missing entry, a
// non-string value, unparsable XML, a name that climbs out of MacOS or an empty name all fall back
// to the running executable.
TEST(RestartProgram, TheBundlesDeclaredExecutableOrTheRunningOne) {
  struct Case {
    const char* name;
    std::optional<std::string> plist;
    const char* expected;  // relative to MacOS
  };
  const std::vector<Case> cases = {
      {"declared", info_plist("<key>CFBundleExecutable</key><string>lomis-next</string>"), "lomis-next"},
      {"escaped name", info_plist("<key>CFBundleExecutable</key><string>Lomis &amp; Co</string>"), "Lomis & Co"},
      {"no plist", std::nullopt, "lomis"},
      {"no entry", info_plist(""), "lomis"},
      {"not a text", info_plist("<key>CFBundleExecutable</key><integer>1</integer>"), "lomis"},
      {"unreadable", std::string("<plist><dict><key>CFBundleExecutable</key>"), "lomis"},
      {"leaves the directory", info_plist("<key>CFBundleExecutable</key><string>../../../bin/sh</string>"), "lomis"},
      {"empty name", info_plist("<key>CFBundleExecutable</key><string/>"), "lomis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case keeps an earlier case's files out of the next one.
    test_support::TempDirectory root;
    fs::path running = make_bundle(root.path(), c.plist);
    EXPECT_EQ(restart_program(running), running.parent_path() / c.expected);
  }
}

TEST(RestartProgram, OutsideABundleThePlistIsNotRead) {
  test_support::TempDirectory root;
  // In both layouts the plist sits beside the executable's parent directory, yet neither is a
  // Contents/MacOS pair, so the running path is returned.
  for (const char* layout : {"Contents/bin", "Other/MacOS"}) {
    SCOPED_TRACE(layout);
    fs::path directory = root.path() / layout;
    fs::create_directories(directory);
    std::ofstream(directory.parent_path() / "Info.plist") << info_plist("<key>CFBundleExecutable</key><string>x</string>");
    EXPECT_EQ(restart_program(directory / "lomis"), directory / "lomis");
  }
}

TEST(RestartArguments, TheStartArgumentsLessTheProgramPath) {
  // Only the first element is dropped. Empty strings are kept, and one-element or empty input
  // yields nothing.
  EXPECT_EQ(restart_arguments({"/opt/lomis", "--a", "", "lomis://x y"}), (std::vector<std::string>{"--a", "", "lomis://x y"}));
  EXPECT_EQ(restart_arguments({"/opt/lomis"}), std::vector<std::string>{});
  EXPECT_EQ(restart_arguments({}), std::vector<std::string>{});
}

TEST(SpawnDetached, StartsTheProgramWithItsArguments) {
  test_support::ProbeOutput probe;
  ASSERT_TRUE(spawn_detached(LOMIS_RESTART_PROBE, {"--flag", "with space", ""}));
  // The probe records its full argument vector, so its first element is the program path as given.
  EXPECT_EQ(probe.wait_for_arguments(), (std::vector<std::string>{LOMIS_RESTART_PROBE, "--flag", "with space", ""}));
}

TEST(SpawnDetached, AProgramThatCannotStartIsAnError) {
  test_support::TempDirectory root;
  fs::path missing = root.path() / "missing";
  auto status = spawn_detached(missing, {});
  ASSERT_FALSE(status);
  // The error names the path and the system's reason.
  EXPECT_EQ(status.error().message, "cannot start " + missing.string() + ": No such file or directory");
}

TEST(PerformRestartDeathTest, StartsTheBundlesExecutableAndEndsWithZero) {
  test_support::ProbeOutput probe;
  fs::path running = make_bundle(probe.directory(), info_plist("<key>CFBundleExecutable</key><string>lomis-next</string>"));
  fs::path next = running.parent_path() / "lomis-next";
  // The declared executable links to the probe, so the probe reports whether the restart started
  // it.
  fs::create_symlink(LOMIS_RESTART_PROBE, next);
  // The restart ends the process, so it runs in a death-test child and must exit with 0.
  EXPECT_EXIT(perform_restart(running.string(), {running.string(), "--updated", "lomis://a"}), ::testing::ExitedWithCode(0),
              "");
  // The first argument is the declared executable; the rest are the start arguments less the
  // first.
  EXPECT_EQ(probe.wait_for_arguments(), (std::vector<std::string>{next.string(), "--updated", "lomis://a"}));
}

TEST(PerformRestartDeathTest, EndsWithZeroWhenNothingCanBeStarted) {
  test_support::ProbeOutput probe;
  // There is no plist, so the running file, which holds only text, is the program tried.
  fs::path running = make_bundle(probe.directory(), std::nullopt);  // "lomis" is not a program
  EXPECT_EXIT(perform_restart(running.string(), {running.string()}), ::testing::ExitedWithCode(0), "");
  // With no running executable known, the call still exits with 0.
  EXPECT_EXIT(perform_restart(std::nullopt, {"lomis"}), ::testing::ExitedWithCode(0), "");
  // Neither attempt started the probe.
  EXPECT_FALSE(probe.reported());
}

}  // namespace
}  // namespace lomis
