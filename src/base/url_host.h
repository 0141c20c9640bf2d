#pragma once
// The host of a URL: a domain, an IPv4 or IPv6 address, or (outside the special
// schemes) an opaque host, each returned in its serialized form.

#include <string>
#include <string_view>

#include "base/result.h"

namespace lomis::url_detail {

// `special` selects domain and IPv4 parsing; otherwise the host is opaque
// (percent-encoded as written) unless it is a bracketed IPv6 address.
Result<std::string> parse_host(std::string_view input, bool special);

}  // namespace lomis::url_detail
