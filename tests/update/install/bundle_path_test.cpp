#include "update/bundle_path.h"

#include <gtest/gtest.h>

namespace lomis {
namespace {

TEST(BundlePath, FromTheExecutablePath) {
  struct Case {
    std::string executable;
    std::string bundle;
  };
  const Case cases[] = {
      {"/Applications/Lomis.app/Contents/MacOS/lomis", "/Applications/Lomis.app"},
      {"/Users/a b/it's here/Lomis.app/Contents/MacOS/lomis", "/Users/a b/it's here/Lomis.app"},
      // Outside any bundle the executable's own directory is what gets replaced.
      {"/opt/lomis/lomis", "/opt/lomis"},
      {"/usr/local/lib/lomis/bin/lomis", "/usr/local/lib/lomis/bin"},
      {"relative/dir/lomis", "relative/dir"},
      {"/lomis", "/"},
      // The rule is on the directory's text, wherever the marker stands in it.
      {"/x/Contents/MacOS/helpers/lomis", "/x/Contents"},
  };
  for (const auto& c : cases) {
    const auto bundle = bundle_path_for_executable(c.executable);
    ASSERT_TRUE(bundle) << c.executable;
    EXPECT_EQ(*bundle, c.bundle) << c.executable;
  }
}

TEST(BundlePath, AnExecutableWithoutAParentDirectoryIsAnError) {
  for (const std::string executable : {"lomis", "", "/"}) {
    const auto bundle = bundle_path_for_executable(executable);
    ASSERT_FALSE(bundle) << executable;
    EXPECT_EQ(bundle.error().message, "Failed to determine updater package extract path.");
  }
}

}  // namespace
}  // namespace lomis
