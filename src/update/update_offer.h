#pragma once
// A newer release that a check found: what the page is told about it and what the
// download needs to fetch and prove it.

#include <filesystem>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/rfc3339.h"
#include "base/url.h"
#include "update/http_client.h"

namespace lomis {

struct UpdateOffer {
  std::string current_version;  // Semantic Versioning text
  std::string version;          // the release's, without leading "v"
  std::optional<DateTime> date;
  std::optional<std::string> body;
  std::string target;
  Url download_url;
  std::string signature;  // base64, as the manifest gave it
  OrderedJson raw_json;   // the whole manifest, keys in the order received

  // Carried over from the check so that the download talks to the store the same way.
  HttpHeaders headers;
  HttpClientOptions client;
  std::string pubkey;
  std::filesystem::path bundle_path;
};

}  // namespace lomis
