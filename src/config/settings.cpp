/*
 * Builds the application's read-only settings from fixed product constants and a set of deployment
 * values. The default constructor uses the build's own deployment values, and the other
 * constructor accepts any. Every string that must parse, the web application's address and the
 * version, is parsed during construction and throws std::runtime_error on failure. Each plugin
 * group receives a small JSON object, which plugin() looks up by name.
 */
#include "config/settings.h"

#include <stdexcept>
#include <utility>

#include "config/deployment.h"

namespace lomis {
namespace {

constexpr const char* kProductName = "LOMIS";
constexpr const char* kIdentifier = "com.lomis.desktop";
constexpr const char* kAuthors = "LOMIS Desktop team";
constexpr const char* kDescription = "LOMIS Desktop";
constexpr const char* kPackageName = "lomis-desktop";

// Relative icon paths, kept in this order and copied into each AppSettings.
const std::vector<std::string> kBundleIcons = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
};

// Settings are fixed when the program is built, so a value that does not parse is a
// broken build: creation stops here and start-up ends the process.
Url parse_web_app_address(const std::string& text) {
  auto url = Url::parse(text);
  if (!url) throw std::runtime_error("the web application's address `" + text + "` is not a URL: " + url.error().message);
  return *url;
}

SemVer parse_version(const std::string& text) {
  auto version = SemVer::parse(text);
  if (!version) throw std::runtime_error("the version `" + text + "` is not a semantic version: " + version.error().message);
  return *version;
}

// The built-in set may fail to load; that failure is thrown like a bad deployment value, with the
// loader's message appended.
PermissionSet make_permissions() {
  auto permissions = PermissionSet::built_in();
  if (!permissions) throw std::runtime_error("the built-in permission set: " + permissions.error().message);
  return std::move(*permissions);
}

// Produces two groups: "deep-link" with {"desktop":{"schemes":["lomis"]}}, and "updater" with one
// endpoint and the public key, e.g. {"endpoints":[E],"pubkey":K}.
PluginSettings make_plugins(const DeploymentValues& deployment) {
  PluginSettings plugins;
  plugins["deep-link"] = OrderedJson{{"desktop", OrderedJson{{"schemes", OrderedJson::array({"lomis"})}}}};
  OrderedJson updater;
  updater["endpoints"] = OrderedJson::array({deployment.updater_endpoint});
  updater["pubkey"] = deployment.updater_pubkey;
  // The key is written only when the flag is set, so a false flag leaves it absent rather than
  // false.
  if (deployment.updater_insecure_transport) updater["dangerousInsecureTransportProtocol"] = true;
  plugins["updater"] = std::move(updater);
  return plugins;
}

}  // namespace

// Copies the compile-time deployment constants without parsing them, so a bad value surfaces only
// when AppSettings is built from it.
DeploymentValues DeploymentValues::built_in() {
  return DeploymentValues{
      .web_app_url = deployment::kWebAppUrl,
      .updater_endpoint = deployment::kUpdaterEndpoint,
      .updater_pubkey = deployment::kUpdaterPubkey,
      .updater_insecure_transport = deployment::kUpdaterInsecureTransport,
      .version = deployment::kVersion,
  };
}

// Delegates to the explicit constructor, fed with the build's own values, so both constructors
// take the same path.
AppSettings::AppSettings() : AppSettings(DeploymentValues::built_in()) {}

// Members are filled in declaration order: identity, windows and security, the web
// application's address, bundle icons, group settings, package details, icon, assets
// and permissions.
AppSettings::AppSettings(const DeploymentValues& deployment)
    : product_name_(kProductName),
      version_(deployment.version),
      identifier_(kIdentifier),
      web_app_address_(parse_web_app_address(deployment.web_app_url)),
      bundle_icons_(kBundleIcons),
      plugins_(make_plugins(deployment)),
      package_{
          .name = kProductName,
          .version = parse_version(deployment.version),
          .authors = kAuthors,
          .description = kDescription,
          .package_name = kPackageName,
      },
      default_window_icon_(DefaultWindowIcon::built_in()),
      assets_(AssetTable::built_in()),
      permissions_(make_permissions()) {}

// A missing group yields nullptr rather than an empty object; the pointer stays valid for as long
// as this AppSettings exists.
const OrderedJson* AppSettings::plugin(const std::string& group) const {
  auto it = plugins_.find(group);
  return it == plugins_.end() ? nullptr : &it->second;
}

}  // namespace lomis
