// The LOMIS.app that the build assembles, and the program's own bundle rules applied to it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/process_restart.h"
#include "update/bundle_path.h"

namespace lomis {
namespace {

namespace fs = std::filesystem;

const fs::path kBundle = LOMIS_TEST_BUNDLE;
const fs::path kMacOS = kBundle / "Contents" / "MacOS";

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MacBundle, HoldsTheProgramThePlistAndTheIcon) {
  struct Case {
    const char* place;  // in Contents
    const char* source;
  };
  const std::vector<Case> cases = {
      {"MacOS/lomis", LOMIS_TEST_PROGRAM},
      {"Info.plist", LOMIS_TEST_INFO_PLIST},
      {"Resources/icon.icns", LOMIS_TEST_ICON},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    const fs::path file = kBundle / "Contents" / c.place;
    ASSERT_TRUE(fs::is_regular_file(file));
    const std::string bytes = file_bytes(file);
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes == file_bytes(c.source)) << "differs from " << c.source;
  }
  const fs::perms mode = fs::status(kMacOS / "lomis").permissions();
  EXPECT_NE(mode & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(mode & fs::perms::others_exec, fs::perms::none);
}

TEST(MacBundle, TheProgramsRulesFindTheBundleAndItsExecutable) {
  auto bundle = bundle_path_for_executable((kMacOS / "lomis").string());
  ASSERT_TRUE(bundle.has_value()) << bundle.error().message;
  EXPECT_EQ(fs::path(*bundle), kBundle);

  // Run from a file of another name (an older program left in place), the restart can only
  // reach "lomis" through the bundle's declaration.
  for (const char* running : {"lomis", "lomis-previous"}) {
    SCOPED_TRACE(running);
    EXPECT_EQ(restart_program(kMacOS / running), kMacOS / "lomis");
  }
}

}  // namespace
}  // namespace lomis
