/*
 * Validates the updater's settings object and builds UpdaterSettings. Endpoints are parsed as
 * URLs, pubkey is required, and the three dangerous flags are optional booleans. https is enforced
 * last, unless insecure transport was allowed. Each step returns the first error it meets.
 */
#include "update/updater_settings.h"

#include "update/update_check_errors.h"

namespace lomis {
namespace {

Status read_flag(const OrderedJson& entry, const char* key, bool& flag) {
  auto it = entry.find(key);
  // An absent or null key leaves the flag at the value it already had, false by default.
  if (it == entry.end() || it->is_null()) return {};
  if (!it->is_boolean()) return fail(std::string("the updater setting `") + key + "` must be true or false");
  flag = it->get<bool>();
  return {};
}

Result<std::vector<Url>> read_endpoints(const OrderedJson& entry) {
  std::vector<Url> endpoints;
  auto it = entry.find("endpoints");
  // Absent or null endpoints give an empty list, which is accepted here.
  if (it == entry.end() || it->is_null()) return endpoints;
  if (!it->is_array()) return fail("the updater setting `endpoints` must be an array of URLs");
  for (const OrderedJson& item : *it) {
    // One item that is not a string fails the whole list, with the same message as a value that is
    // not an array.
    if (!item.is_string()) return fail("the updater setting `endpoints` must be an array of URLs");
    const std::string text = item.get<std::string>();
    auto url = Url::parse(text);
    // The message carries both the rejected text and the URL parser's reason.
    if (!url) return fail("the updater endpoint `" + text + "` is not a URL: " + url.error().message);
    endpoints.push_back(std::move(*url));
  }
  return endpoints;
}

}  // namespace

Result<UpdaterSettings> read_updater_settings(const OrderedJson* entry) {
  if (entry == nullptr) return fail("the updater has no settings");
  if (!entry->is_object()) return fail("the updater settings must be a JSON object");

  UpdaterSettings settings;
  auto endpoints = read_endpoints(*entry);
  if (!endpoints) return std::unexpected(endpoints.error());
  settings.endpoints = std::move(*endpoints);

  auto pubkey = entry->find("pubkey");
  // A missing key and a value that is not a string get the same message; an empty string passes.
  if (pubkey == entry->end() || !pubkey->is_string()) return fail("the updater setting `pubkey` must be a string");
  settings.pubkey = pubkey->get<std::string>();

  // Each pair points into settings, so read_flag writes its flag in place.
  for (auto [key, flag] : {std::pair{"dangerousInsecureTransportProtocol", &settings.insecure_transport},
                           std::pair{"dangerousAcceptInvalidCerts", &settings.accept_invalid_certs},
                           std::pair{"dangerousAcceptInvalidHostnames", &settings.accept_invalid_hostnames}}) {
    if (auto read = read_flag(*entry, key, *flag); !read) return std::unexpected(read.error());
  }

  // The scheme check runs only after all flags are read, so the order of keys in the object does
  // not matter. One http endpoint fails the whole setting.
  if (!settings.insecure_transport) {
    for (const Url& endpoint : settings.endpoints) {
      if (endpoint.scheme() != "https") return fail(std::string(kInsecureEndpointError));
    }
  }
  return settings;
}

}  // namespace lomis
