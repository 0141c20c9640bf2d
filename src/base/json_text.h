#pragma once
// Reading JSON text fast enough for the bridge's multi-megabyte bodies, with
// exactly the values and error texts of OrderedJson::parse.

#include <cstddef>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace lomis {

// Values nested deeper than this are refused: nlohmann's dump, copy and
// comparison recurse once per level, so a deeper value could overflow the
// stack of whoever touches it next.
inline constexpr std::size_t kJsonTextMaxDepth = 1000;

// The value OrderedJson::parse(text) would build, or its error text (e.what()).
// A syntactically valid text nested deeper than kJsonTextMaxDepth is an error too.
Result<OrderedJson> parse_json_text(std::string_view text);

}  // namespace lomis
