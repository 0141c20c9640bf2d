/*
 * Reads the "deep-link" settings entry into DeepLinkSettings, checking types as it goes and
 * stopping at the first error. A protocol object must contain a "schemes" key, while "domains",
 * "name" and "role" may be left out. Null counts as absent for every key. The `where` text passed
 * through the helpers builds the dotted path that each error message names.
 */
#include "config/deep_link_settings.h"

namespace lomis {

namespace {

Error invalid(const std::string& key, const std::string& what) {
  return Error{"deep-link settings: `" + key + "` " + what};
}

Result<std::vector<std::string>> texts(const OrderedJson& object, const std::string& key, const std::string& where) {
  auto it = object.find(key);
  // An absent or null key gives an empty list; a single non-text element rejects the whole array.
  if (it == object.end() || it->is_null()) return std::vector<std::string>{};
  if (!it->is_array()) return std::unexpected(invalid(where + "." + key, "must be an array of texts"));
  std::vector<std::string> values;
  for (const OrderedJson& value : *it) {
    if (!value.is_string()) return std::unexpected(invalid(where + "." + key, "must be an array of texts"));
    values.push_back(value.get<std::string>());
  }
  return values;
}

Result<std::optional<std::string>> optional_text(const OrderedJson& object, const std::string& key,
                                                 const std::string& where) {
  auto it = object.find(key);
  // Absent or null gives nullopt, not an error; any other non-string value is rejected.
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return std::unexpected(invalid(where + "." + key, "must be a text"));
  return std::optional<std::string>(it->get<std::string>());
}

Result<DeepLinkProtocol> protocol(const OrderedJson& object, const std::string& where) {
  if (!object.is_object()) return std::unexpected(invalid(where, "must be an object"));
  // The key must be present, yet a null value passes and yields no schemes, because texts treats
  // null as absent.
  if (!object.contains("schemes")) return std::unexpected(invalid(where + ".schemes", "is missing"));
  DeepLinkProtocol result;
  auto schemes = texts(object, "schemes", where);
  if (!schemes) return std::unexpected(schemes.error());
  auto domains = texts(object, "domains", where);
  if (!domains) return std::unexpected(domains.error());
  auto name = optional_text(object, "name", where);
  if (!name) return std::unexpected(name.error());
  auto role = optional_text(object, "role", where);
  if (!role) return std::unexpected(role.error());
  return DeepLinkProtocol{*schemes, *domains, *name, *role};
}

}  // namespace

Result<DeepLinkSettings> read_deep_link_settings(const OrderedJson* entry) {
  DeepLinkSettings settings;
  // A missing or null entry gives settings with no protocols, as does a missing or null "desktop"
  // below.
  if (entry == nullptr || entry->is_null()) return settings;
  if (!entry->is_object()) return std::unexpected(Error{"deep-link settings: the entry must be an object"});
  auto desktop = entry->find("desktop");
  if (desktop == entry->end() || desktop->is_null()) return settings;
  // Each array item is read in turn, with its index in the error path, e.g. "desktop[1].name"; an
  // empty array gives no protocols.
  if (desktop->is_array()) {
    for (size_t i = 0; i < desktop->size(); ++i) {
      auto item = protocol((*desktop)[i], "desktop[" + std::to_string(i) + "]");
      if (!item) return std::unexpected(item.error());
      settings.desktop.push_back(std::move(*item));
    }
    return settings;
  }
  // Any other value is read as a single protocol, which protocol rejects unless it is an object.
  auto item = protocol(*desktop, "desktop");
  if (!item) return std::unexpected(item.error());
  settings.desktop.push_back(std::move(*item));
  return settings;
}

}  // namespace lomis
