// Arbitrary bytes as JSON text: the fast reader must give nlohmann's outcome
// exactly (the same value, kinds and bits of numbers included, or the same
// error text), and the fast writer must give nlohmann's dump byte for byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/json_text.h"

namespace {

using lomis::OrderedJson;

// nlohmann's operator== ignores the kind of number and the sign of zero.
bool identical(const OrderedJson& a, const OrderedJson& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case nlohmann::json::value_t::number_float: {
      const double x = a.get<double>();
      const double y = b.get<double>();
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case nlohmann::json::value_t::object: {
      const auto& left = a.get_ref<const OrderedJson::object_t&>();
      const auto& right = b.get_ref<const OrderedJson::object_t&>();
      if (left.size() != right.size()) return false;
      for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r) {
        if (l->first != r->first || !identical(l->second, r->second)) return false;
      }
      return true;
    }
    case nlohmann::json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!identical(a[i], b[i])) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

void check_writer(const OrderedJson& value) {
  const std::string expected = value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
  if (lomis::to_json_text(value) != expected) std::abort();
  if (lomis::to_json_text(lomis::Json(value)) != lomis::Json(value).dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const lomis::Result<OrderedJson> actual = lomis::parse_json_text(text);
  // Deep texts are refused before nlohmann builds them; the corpus stays far below that.
  if (!actual && actual.error().message.starts_with("JSON text is nested deeper")) return 0;
  try {
    const OrderedJson expected = OrderedJson::parse(text);
    if (!actual || !identical(*actual, expected)) std::abort();
    check_writer(expected);
  } catch (const nlohmann::json::exception& error) {
    if (actual || actual.error().message != error.what()) std::abort();
  }
  // Strings as the program builds them, bad UTF-8 and all, not only as the reader returns them.
  check_writer(OrderedJson(std::string(text)));
  check_writer(OrderedJson::object({{std::string(text), nullptr}}));
  return 0;
}
