#pragma once
// Host names with characters beyond ASCII, turned into the ASCII form that DNS
// and every comparison of hosts use.

#include <optional>
#include <string>
#include <string_view>

namespace lomis::url_detail {

// The ASCII form of a percent-decoded domain: ASCII labels lower-cased,
// other labels mapped, normalised and Punycode-encoded with an "xn--" prefix.
// nullopt when the domain is not valid UTF-8 or a label is not a valid
// international label. Hyphen placement and DNS lengths are not checked: a
// URL may name hosts that DNS could not register.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace lomis::url_detail
