/*
 * Pins what an AppSettings built from the built-in deployment reports: product identity and
 * package version, the off or empty window, security and page flags, the bundle icons in order,
 * the web application's address and the two group entries. Other cases pass altered
 * DeploymentValues to the constructor. They show that the updater's endpoint and
 * insecure-transport flag reach the updater entry, and that an unparsable address makes
 * construction throw.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

namespace lomis {
namespace {

TEST(AppSettings, IdentityAndPackageDetails) {
  AppSettings settings;
  EXPECT_EQ(settings.product_name(), "LOMIS");
  EXPECT_EQ(settings.version(), "0.0.3");
  EXPECT_EQ(settings.identifier(), "com.lomis.desktop");

  const PackageDetails& package = settings.package();
  EXPECT_EQ(package.name, "LOMIS");
  // The version splits into three numeric parts, so 0.0.3 gives major 0, minor 0 and patch 3.
  EXPECT_EQ(package.version.to_string(), "0.0.3");
  EXPECT_EQ(package.version.major, 0u);
  EXPECT_EQ(package.version.minor, 0u);
  EXPECT_EQ(package.version.patch, 3u);
  EXPECT_EQ(package.description, "LOMIS Desktop");
  EXPECT_EQ(package.package_name, "lomis-desktop");
  EXPECT_FALSE(package.authors.empty());
}

TEST(AppSettings, WindowsSecurityAndPageFlagsAreOffOrEmpty) {
  AppSettings settings;
  EXPECT_TRUE(settings.windows().empty());
  EXPECT_FALSE(settings.global_api_object());
  EXPECT_FALSE(settings.private_window_api());
  EXPECT_FALSE(settings.has_status_bar_icon());

  const SecuritySettings& security = settings.security();
  EXPECT_FALSE(security.content_security_policy);
  EXPECT_FALSE(security.dev_content_security_policy);
  EXPECT_FALSE(security.frozen_prototypes);
  EXPECT_FALSE(security.bridge_isolation.enabled);
  EXPECT_FALSE(security.local_file_scheme.enabled);
  EXPECT_TRUE(security.local_file_scheme.allowed_path_patterns.empty());
  EXPECT_FALSE(security.asset_response_headers);
  EXPECT_TRUE(security.capability_list.empty());
}

TEST(AppSettings, BundleIconsInOrder) {
  EXPECT_EQ(AppSettings().bundle_icons(),
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                      "icons/icon.ico"}));
}

TEST(AppSettings, BuiltInWebAppAddressIsHttpsWithRootPath) {
  AppSettings settings;
  const Url& address = settings.web_app_address();
  EXPECT_EQ(address.scheme(), "https");
  EXPECT_EQ(address.pathname(), "/");
  EXPECT_FALSE(address.port());
  EXPECT_FALSE(address.query());
  EXPECT_FALSE(address.fragment());
  EXPECT_TRUE(address.username().empty());
  // The parsed address prints back exactly as the deployment's web_app_url text, so that text must
  // already be in the form the parser writes out.
  EXPECT_EQ(address.href(), DeploymentValues::built_in().web_app_url);
}

TEST(AppSettings, GroupSettingsHoldExactlyDeepLinkAndUpdater) {
  AppSettings settings;
  ASSERT_EQ(settings.plugins().size(), 2u);
  ASSERT_NE(settings.plugin("deep-link"), nullptr);
  // dump compares the whole entry as compact JSON text, so key order and spacing are part of the
  // check.
  EXPECT_EQ(settings.plugin("deep-link")->dump(), R"({"desktop":{"schemes":["lomis"]}})");

  const OrderedJson* updater = settings.plugin("updater");
  ASSERT_NE(updater, nullptr);
  DeploymentValues deployment = DeploymentValues::built_in();
  OrderedJson expected;
  // The expected updater entry is rebuilt from the deployment itself, which pins its shape and key
  // order without repeating the values.
  expected["endpoints"] = OrderedJson::array({deployment.updater_endpoint});
  expected["pubkey"] = deployment.updater_pubkey;
  EXPECT_EQ(updater->dump(), expected.dump());

  // Groups without a settings entry give a null pointer, not an empty object.
  for (const char* group : {"opener", "process", "dialog"}) EXPECT_EQ(settings.plugin(group), nullptr) << group;
}

TEST(AppSettings, BuiltInDeploymentValues) {
  DeploymentValues deployment = DeploymentValues::built_in();
  EXPECT_TRUE(deployment.updater_endpoint.ends_with("/lomis-desktop-releases/desktop/latest.json"));
  EXPECT_TRUE(deployment.updater_endpoint.starts_with("https://"));
  // Only the key's length is checked, not its content.
  EXPECT_EQ(deployment.updater_pubkey.size(), 152u);
  EXPECT_FALSE(deployment.updater_insecure_transport);
}

TEST(AppSettings, InsecureTransportFlagReachesTheUpdaterEntry) {
  DeploymentValues deployment = DeploymentValues::built_in();
  deployment.updater_endpoint = "http://127.0.0.1:8080/latest.json";
  deployment.updater_insecure_transport = true;
  AppSettings settings(deployment);
  // With the flag set, the updater entry gains dangerousInsecureTransportProtocol as true; with
  // the built-in flag off, the entry holds only endpoints and pubkey.
  EXPECT_EQ(settings.plugin("updater")->at("dangerousInsecureTransportProtocol"), true);
  EXPECT_EQ(settings.plugin("updater")->at("endpoints")[0], "http://127.0.0.1:8080/latest.json");
}

TEST(AppSettings, UnparsableWebAppAddressIsFatal) {
  DeploymentValues deployment = DeploymentValues::built_in();
  deployment.web_app_url = "://nowhere";
  // A string with nothing before "://" cannot be parsed, so the constructor throws
  // std::runtime_error rather than returning settings without an address.
  EXPECT_THROW(AppSettings{deployment}, std::runtime_error);
}

}  // namespace
}  // namespace lomis
