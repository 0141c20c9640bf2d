#pragma once
// Reads a command's arguments from the call's JSON object by their camelCase key. Every
// failure is the page's "invalid args `key` for command `name`: reason" text.

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "bridge/invoke.h"

namespace lomis {

class CommandArgs {
 public:
  CommandArgs(std::string command, const InvokeBody& body) : command_(std::move(command)), body_(&body) {}

  // The raw value of a required key, or of an optional key (nullptr when absent or null).
  Result<const OrderedJson*> required(const std::string& key) const;
  Result<const OrderedJson*> optional(const std::string& key) const;

  Result<std::string> string(const std::string& key) const;
  Result<std::optional<std::string>> optional_string(const std::string& key) const;
  // Any JSON number, integer or not.
  Result<double> number(const std::string& key) const;
  Result<bool> boolean(const std::string& key) const;
  Result<std::optional<bool>> optional_boolean(const std::string& key) const;
  // Integers that fit the type exactly.
  Result<uint32_t> u32(const std::string& key) const;
  Result<std::optional<uint32_t>> optional_u32(const std::string& key) const;
  Result<int32_t> i32(const std::string& key) const;
  Result<uint64_t> u64(const std::string& key) const;

  // The failure text for a key whose value a caller's own decoder refused.
  Error invalid(const std::string& key, const std::string& reason) const;
  // The decoder's reason for a value of the wrong type, e.g.
  // "invalid type: string \"x\", expected a number".
  static std::string invalid_type(const OrderedJson& found, const std::string& expected);

  const std::string& command() const { return command_; }

 private:
  std::string command_;
  const InvokeBody* body_;
};

}  // namespace lomis
