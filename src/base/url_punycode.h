#pragma once
// Punycode (the "xn--" form of an international domain label), both ways.

#include <optional>
#include <string>
#include <string_view>

namespace lomis::url_detail {

// The code points that `encoded` (without its "xn--" prefix) stands for;
// nullopt when it is not valid Punycode or longer than 4096 characters.
std::optional<std::u32string> punycode_decode(std::string_view encoded);

// The Punycode text (without "xn--") for `label`; nullopt on arithmetic
// overflow or for a label of more than 4096 code points.
std::optional<std::string> punycode_encode(std::u32string_view label);

}  // namespace lomis::url_detail
