#pragma once
// The URL parser's state machine, working on the plain record of a URL's parts;
// lomis::Url wraps the record's serialization.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lomis::url_detail {

struct UrlRecord {
  std::string scheme;
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  std::optional<std::string> host;  // serialized; "" is the empty host
  std::optional<uint16_t> port;  // never the scheme's default port
  // Unless the path is opaque, each segment is written with a "/" in front,
  // so "" is a path of no segments and "/" a path of one empty segment.
  std::string path;
  bool opaque_path = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

bool is_special_scheme(std::string_view scheme);
std::optional<uint16_t> default_port(std::string_view scheme);

Result<UrlRecord> parse_url_record(std::string_view input, const UrlRecord* base);

}  // namespace lomis::url_detail
