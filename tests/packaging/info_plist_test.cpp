// The Info.plist that the build renders for LOMIS.app, read back the way the program reads it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "base/semver.h"
#include "config/property_list.h"

namespace lomis {
namespace {

// "X.Y.Z" of a semantic version: the only form macOS accepts as a bundle version.
std::string version_core(const std::string& version) {
  auto parsed = SemVer::parse(version);
  if (!parsed) return "unparsable version " + version;
  return std::to_string(parsed->major) + "." + std::to_string(parsed->minor) + "." +
         std::to_string(parsed->patch);
}

// Compared without regard to key order, which a property list does not promise.
nlohmann::json expected_info(const std::string& bundle_version) {
  return {
      {"CFBundleExecutable", "lomis"},
      {"CFBundleIdentifier", "com.lomis.desktop"},
      {"CFBundleName", "LOMIS"},
      {"CFBundleDisplayName", "LOMIS"},
      {"CFBundlePackageType", "APPL"},
      {"CFBundleInfoDictionaryVersion", "6.0"},
      {"CFBundleShortVersionString", bundle_version},
      {"CFBundleVersion", bundle_version},
      {"CFBundleIconFile", "icon.icns"},
      {"LSMinimumSystemVersion", "11.0"},
      {"NSHighResolutionCapable", true},
      {"CFBundleURLTypes",
       nlohmann::json::array({{{"CFBundleURLName", "com.lomis.desktop"},
                               {"CFBundleURLSchemes", nlohmann::json::array({"lomis"})}}})},
  };
}

TEST(InfoPlist, DeclaresTheBundleTheSchemeAndTheVersionCore) {
  struct Case {
    const char* name;
    const char* plist;
    const char* version;
    const char* expected_core;  // where the version is fixed here
  };
  const std::vector<Case> cases = {
      {"this build", LOMIS_TEST_INFO_PLIST, LOMIS_TEST_VERSION, nullptr},
      {"pre-release and build suffix", LOMIS_TEST_SUFFIXED_INFO_PLIST, LOMIS_TEST_SUFFIXED_VERSION, "1.5.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string core = version_core(c.version);
    if (c.expected_core != nullptr) {
      EXPECT_EQ(core, c.expected_core);
    }
    auto plist = read_property_list(c.plist);
    ASSERT_TRUE(plist.has_value()) << plist.error().message;
    // Equality of the whole dictionary checks every value with its type and that no key is
    // missing or added.
    const nlohmann::json actual = nlohmann::json::parse(plist->dump());
    const nlohmann::json expected = expected_info(core);
    EXPECT_EQ(actual, expected) << "to make it right: " << nlohmann::json::diff(actual, expected).dump();
  }
}

}  // namespace
}  // namespace lomis
