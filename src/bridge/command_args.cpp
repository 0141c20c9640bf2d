/*
 * Reads typed arguments out of a call's body, which is either a JSON value or a bytes payload.
 * required and optional find the raw member and settle absence and null; the typed readers then
 * check the JSON type and, for integers, the range, and every failure is wrapped by invalid with
 * the key and command name. The reasons follow one wording: "invalid type" for the wrong kind of
 * value and "invalid value" for an integer outside the type's range.
 */
#include "bridge/command_args.h"

#include <limits>

namespace lomis {
namespace {

// How the decoder names a value it did not expect, e.g. `string "abc"` or `integer `5``.
std::string describe_found(const OrderedJson& value) {
  // Null and discarded values fall through to "null".
  switch (value.type()) {
    case OrderedJson::value_t::string:
      return "string " + to_json_text(value);
    case OrderedJson::value_t::number_integer:
    case OrderedJson::value_t::number_unsigned:
      return "integer `" + to_json_text(value) + "`";
    case OrderedJson::value_t::number_float:
      return "floating point `" + to_json_text(value) + "`";
    case OrderedJson::value_t::boolean:
      return "boolean `" + to_json_text(value) + "`";
    case OrderedJson::value_t::object:
      return "map";
    case OrderedJson::value_t::array:
      return "sequence";
    case OrderedJson::value_t::binary:
      return "byte array";
    case OrderedJson::value_t::null:
    case OrderedJson::value_t::discarded:
      break;
  }
  return "null";
}

// An integer of the wrong size is a bad value, not a bad type.
std::string invalid_value(const OrderedJson& found, const std::string& expected) {
  return "invalid value: " + describe_found(found) + ", expected " + expected;
}

// The integer in [min, max], or the decoder's reason for refusing `value`.
template <class Int>
std::expected<Int, std::string> read_integer(const OrderedJson& value, const std::string& expected) {
  if (value.is_number_unsigned()) {
    uint64_t number = value.get<uint64_t>();
    // Above the type's maximum, e.g. 4294967296 for u32, gives "invalid value: integer
    // `4294967296`, expected u32".
    if (number > static_cast<uint64_t>(std::numeric_limits<Int>::max())) {
      return std::unexpected(invalid_value(value, expected));
    }
    return static_cast<Int>(number);
  }
  if (value.is_number_integer()) {
    // Values built in the program may hold a non-negative number as signed.
    int64_t number = value.get<int64_t>();
    if constexpr (std::numeric_limits<Int>::is_signed) {
      if (number >= std::numeric_limits<Int>::min() && number <= std::numeric_limits<Int>::max()) {
        return static_cast<Int>(number);
      }
    } else {
      // A negative number never fits an unsigned type: -1 for u32 is an invalid value.
      if (number >= 0 && static_cast<uint64_t>(number) <= std::numeric_limits<Int>::max()) return static_cast<Int>(number);
    }
    return std::unexpected(invalid_value(value, expected));
  }
  // Floats, strings and other kinds are a type error: 1.5 read as u32 gives "invalid type:
  // floating point `1.5`, expected u32".
  return std::unexpected(CommandArgs::invalid_type(value, expected));
}

}  // namespace

Error CommandArgs::invalid(const std::string& key, const std::string& reason) const {
  return Error{"invalid args `" + key + "` for command `" + command_ + "`: " + reason};
}

std::string CommandArgs::invalid_type(const OrderedJson& found, const std::string& expected) {
  return "invalid type: " + describe_found(found) + ", expected " + expected;
}

Result<const OrderedJson*> CommandArgs::optional(const std::string& key) const {
  const OrderedJson* object = std::get_if<OrderedJson>(body_);
  if (!object) {
    // A bytes payload has no keys, so every key lookup fails with this reason.
    return std::unexpected(
        invalid(key, "command " + command_ + " expected a value for key " + key + " but the IPC call used a bytes payload"));
  }
  // A body that is not an object, such as an array, reads as if every key were absent.
  if (!object->is_object()) return nullptr;
  auto it = object->find(key);
  // Absent and null are the same here: both give nullptr, so an optional reader returns an empty
  // optional.
  if (it == object->end() || it->is_null()) return nullptr;
  return &*it;
}

Result<const OrderedJson*> CommandArgs::required(const std::string& key) const {
  const OrderedJson* object = std::get_if<OrderedJson>(body_);
  // Reuses optional's bytes-payload error, which is the only thing optional returns when the body
  // holds bytes.
  if (!object) return optional(key);
  // A null is present: it reaches the typed readers, which name it in their reason.
  if (object->is_object()) {
    if (auto it = object->find(key); it != object->end()) return &*it;
  }
  // A missing key and a body that is not an object both end here.
  return std::unexpected(invalid(key, "command " + command_ + " missing required key " + key));
}

Result<std::string> CommandArgs::string(const std::string& key) const {
  Result<const OrderedJson*> value = required(key);
  if (!value) return std::unexpected(value.error());
  // A present null fails here with "invalid type: null, expected a string".
  if (!(*value)->is_string()) return std::unexpected(invalid(key, invalid_type(**value, "a string")));
  return (*value)->get<std::string>();
}

Result<std::optional<std::string>> CommandArgs::optional_string(const std::string& key) const {
  Result<const OrderedJson*> value = optional(key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::optional<std::string>();
  if (!(*value)->is_string()) return std::unexpected(invalid(key, invalid_type(**value, "a string")));
  return (*value)->get<std::string>();
}

Result<double> CommandArgs::number(const std::string& key) const {
  Result<const OrderedJson*> value = required(key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_number()) return std::unexpected(invalid(key, invalid_type(**value, "a number")));
  // Integers are converted to double, so very large ones may lose precision.
  return (*value)->get<double>();
}

Result<bool> CommandArgs::boolean(const std::string& key) const {
  Result<const OrderedJson*> value = required(key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_boolean()) return std::unexpected(invalid(key, invalid_type(**value, "a boolean")));
  return (*value)->get<bool>();
}

Result<std::optional<bool>> CommandArgs::optional_boolean(const std::string& key) const {
  Result<const OrderedJson*> value = optional(key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::optional<bool>();
  if (!(*value)->is_boolean()) return std::unexpected(invalid(key, invalid_type(**value, "a boolean")));
  return (*value)->get<bool>();
}

Result<uint32_t> CommandArgs::u32(const std::string& key) const {
  Result<const OrderedJson*> value = required(key);
  if (!value) return std::unexpected(value.error());
  // The range reason from read_integer is wrapped with the key and command like any other failure.
  auto number = read_integer<uint32_t>(**value, "u32");
  if (!number) return std::unexpected(invalid(key, number.error()));
  return *number;
}

Result<std::optional<uint32_t>> CommandArgs::optional_u32(const std::string& key) const {
  Result<const OrderedJson*> value = optional(key);
  if (!value) return std::unexpected(value.error());
  // Absent or null gives an empty optional before any range check.
  if (!*value) return std::optional<uint32_t>();
  auto number = read_integer<uint32_t>(**value, "u32");
  if (!number) return std::unexpected(invalid(key, number.error()));
  return *number;
}

Result<int32_t> CommandArgs::i32(const std::string& key) const {
  Result<const OrderedJson*> value = required(key);
  if (!value) return std::unexpected(value.error());
  // Accepts -2147483648 to 2147483647, whether stored signed or unsigned.
  auto number = read_integer<int32_t>(**value, "i32");
  if (!number) return std::unexpected(invalid(key, number.error()));
  return *number;
}

Result<uint64_t> CommandArgs::u64(const std::string& key) const {
  Result<const OrderedJson*> value = required(key);
  if (!value) return std::unexpected(value.error());
  // Any unsigned value fits; a signed one must not be negative.
  auto number = read_integer<uint64_t>(**value, "u64");
  if (!number) return std::unexpected(invalid(key, number.error()));
  return *number;
}

}  // namespace lomis
