#pragma once
#include <nlohmann/json.hpp>

namespace lomis {
using Json = nlohmann::json;
// Where the order of keys reaches the page or is sent again, keep it.
using OrderedJson = nlohmann::ordered_json;
}  // namespace lomis
