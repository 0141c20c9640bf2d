#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace lomis {
using Json = nlohmann::json;
// Where the order of keys reaches the page or is sent again, keep it.
using OrderedJson = nlohmann::ordered_json;

// JSON text that never throws: invalid UTF-8 in strings becomes U+FFFD. Byte for
// byte value.dump(-1, ' ', false, error_handler_t::replace), only faster on long
// strings (defined in json_text.cpp).
std::string to_json_text(const Json& value);
std::string to_json_text(const OrderedJson& value);
}  // namespace lomis
