#pragma once
// International labels written only in the letters of common scripts (Latin-1,
// Greek, Cyrillic, kana, CJK ideographs, Hangul syllables) and ASCII, mapped
// without the cost of a libidn2 call. Such labels are most of the international
// hosts in use.

#include <optional>
#include <string>
#include <string_view>

namespace lomis::url_detail {

// The label (well-formed UTF-8) mapped as a host needs it: ASCII and the
// capitals of those scripts lower-cased, the rest as it is. nullopt when the
// label holds any other character, which then needs the full mapping.
std::optional<std::u32string> map_common_label(std::string_view label);

}  // namespace lomis::url_detail
