// Versions come from release manifests, that is from the network. Checks on
// every input: parsing never crashes; an accepted text is written back
// byte for byte and reads again as the same version; the order is reflexive
// and antisymmetric, and two versions are equal exactly when their texts are.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/semver.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::optional<lomis::SemVer> parse_and_round_trip(std::string_view text) {
  auto parsed = lomis::SemVer::parse(text);
  if (!parsed) {
    // An error names the problem, never echoes the (possibly huge) input.
    require(!parsed.error().message.empty() && parsed.error().message.size() < 200);
    return std::nullopt;
  }
  require(parsed->to_string() == text);
  const auto again = lomis::SemVer::parse(parsed->to_string());
  require(again.has_value());
  require(again->major == parsed->major && again->minor == parsed->minor && again->patch == parsed->patch &&
          again->pre == parsed->pre && again->build == parsed->build);
  require(lomis::compare_versions(*parsed, *parsed) == std::strong_ordering::equal);
  require(lomis::compare_versions(*parsed, *again) == std::strong_ordering::equal);
  return *parsed;
}

}  // namespace

// The input holds up to two versions, split at the first line break, so that
// the order is exercised between different versions as well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line_break = input.find('\n');
  const std::string_view first = input.substr(0, line_break);
  const auto a = parse_and_round_trip(first);
  if (line_break == std::string_view::npos) return 0;
  const std::string_view second = input.substr(line_break + 1);
  const auto b = parse_and_round_trip(second);
  if (!a || !b) return 0;

  const auto forward = lomis::compare_versions(*a, *b);
  const auto backward = lomis::compare_versions(*b, *a);
  require((forward < 0) == (backward > 0));
  require((forward == 0) == (backward == 0));
  require((forward == 0) == (first == second));
  require((*a == *b) == (first == second));
  return 0;
}
