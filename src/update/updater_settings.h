#pragma once
// The updater's built-in settings, read once when the updater starts with the
// application.

#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/url.h"

namespace lomis {

struct UpdaterSettings {
  std::vector<Url> endpoints;  // manifest URLs, tried in order
  std::string pubkey;          // base64 of the minisign public-key file
  bool insecure_transport = false;
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
};


// `entry` is the "updater" group's settings object, or nullptr when it has none.
// Every endpoint must be https unless "dangerousInsecureTransportProtocol" is true.
// An empty endpoint list is accepted here and refused when a check is prepared.
Result<UpdaterSettings> read_updater_settings(const OrderedJson* entry);

}  // namespace lomis
