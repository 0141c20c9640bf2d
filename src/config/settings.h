#pragma once
// The built-in, read-only settings of the application. Created once at start-up and
// read from any thread without locking: nothing writes it after construction.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/semver.h"
#include "base/url.h"
#include "bridge/permission_set.h"
#include "config/assets.h"
#include "config/default_window_icon.h"

namespace lomis {

// The values that belong to a deployment rather than to the product; fixed at build time.
struct DeploymentValues {
  std::string web_app_url;
  std::string updater_endpoint;
  std::string updater_pubkey;
  bool updater_insecure_transport = false;
  // The program's version: tests build settings of a newer release with it.
  std::string version;

  static DeploymentValues built_in();
};

struct SecuritySettings {
  struct BridgeIsolation {
    bool enabled = false;
    std::string directory;
  };
  struct LocalFileScheme {
    bool enabled = false;
    std::vector<std::string> allowed_path_patterns;
  };

  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool frozen_prototypes = false;
  BridgeIsolation bridge_isolation;
  LocalFileScheme local_file_scheme;
  std::optional<std::map<std::string, std::string>> asset_response_headers;
  std::vector<std::string> capability_list;
};

struct PackageDetails {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// A window described in the settings; this build describes none.
struct WindowDescription {
  std::string label;
};

// Group name -> that group's own settings, handed to the group when it starts.
using PluginSettings = std::map<std::string, OrderedJson>;

class AppSettings {
 public:
  // The settings of this build. A deployment value that does not parse is fatal: the
  // constructor throws, and start-up turns that into exit status 101.
  AppSettings();
  // The same settings with other deployment values (tests, demos).
  explicit AppSettings(const DeploymentValues& deployment);

  const std::optional<std::string>& product_name() const { return product_name_; }
  const std::optional<std::string>& version() const { return version_; }
  const std::string& identifier() const { return identifier_; }
  const std::vector<WindowDescription>& windows() const { return windows_; }
  const SecuritySettings& security() const { return security_; }
  bool global_api_object() const { return global_api_object_; }
  bool private_window_api() const { return private_window_api_; }
  bool has_status_bar_icon() const { return false; }
  const Url& web_app_address() const { return web_app_address_; }
  const std::vector<std::string>& bundle_icons() const { return bundle_icons_; }
  const PluginSettings& plugins() const { return plugins_; }
  // The settings stored for one command group, or nullptr when it has none.
  const OrderedJson* plugin(const std::string& group) const;
  const PackageDetails& package() const { return package_; }
  const DefaultWindowIcon& default_window_icon() const { return default_window_icon_; }
  const AssetTable& assets() const { return assets_; }
  const PermissionSet& permissions() const { return permissions_; }

 private:
  std::optional<std::string> product_name_;
  std::optional<std::string> version_;
  std::string identifier_;
  std::vector<WindowDescription> windows_;
  SecuritySettings security_;
  bool global_api_object_ = false;
  bool private_window_api_ = false;
  Url web_app_address_;
  std::vector<std::string> bundle_icons_;
  PluginSettings plugins_;
  PackageDetails package_;
  DefaultWindowIcon default_window_icon_;
  AssetTable assets_;
  PermissionSet permissions_;
};

}  // namespace lomis
