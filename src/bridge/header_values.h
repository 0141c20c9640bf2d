#pragma once
// Reading the bridge's request headers: names match whatever their case, and values are
// plain text only when every byte is printable ASCII or a tab.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace lomis {

// The first header named `name`, compared without regard to ASCII case; nullptr if none.
const std::string* find_header(const platform::HeaderList& headers, std::string_view name);

// Printable ASCII (space to "~") and tab: what a header value may hold to be read as text.
bool is_visible_ascii(std::string_view value);

// One or more ASCII digits naming a value that fits 32 bits; no sign and no blanks.
std::optional<uint32_t> parse_decimal_u32(std::string_view text);

}  // namespace lomis
