#pragma once
// Errors are values: every operation that can fail returns Result<T>, whose error
// carries the exact text that the user or the page sees.

#include <expected>
#include <string>
#include <utility>

namespace lomis {

struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace lomis
