#pragma once
// Media types as HTTP writes them in Content-Type: "type/subtype" and optional
// "; name=value" parameters.

#include <optional>
#include <string>
#include <string_view>

namespace lomis {

// The lower-cased "type/subtype" of a well-formed media type, parameters left out, so that
// "Application/JSON; charset=utf-8" reads as "application/json"; nullopt when malformed.
std::optional<std::string> media_type_essence(std::string_view value);

}  // namespace lomis
