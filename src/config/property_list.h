#pragma once
// Reads a property list in its XML form, as an application bundle's Info.plist is written.
// Values map onto JSON: dict -> object, array -> array, string, key order kept; integer and
// real -> number; true/false -> boolean; date -> its text; data -> its base64 text with
// the white space taken out.

#include <filesystem>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace lomis {

// Errors: "invalid property list: " followed by what was wrong.
Result<OrderedJson> parse_property_list(std::string_view xml);
// Errors: "cannot read <path>" or a parse error.
Result<OrderedJson> read_property_list(const std::filesystem::path& path);

}  // namespace lomis
