#pragma once
// Semantic Versioning 2.0.0 versions: the application's own version and the
// versions that release manifests announce.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lomis {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers, in order
  std::vector<std::string> build;  // build-metadata identifiers, in order

  // Strict: no leading "v", no surrounding blanks. Every accepted text is
  // written back unchanged by to_string().
  static Result<SemVer> parse(std::string_view text);
  std::string to_string() const;
};

// A total order: SemVer precedence first, then build metadata, so that two
// releases that differ only in build metadata still have a newer one.
// Build metadata: none ranks lowest; identifiers are compared in turn, a
// digits-only identifier ranks below an alphanumeric one, digits-only ones by
// numeric value and then by fewer leading zeros first, others bytewise, and a
// list that is a prefix of the other ranks lower.
std::strong_ordering compare_versions(const SemVer& a, const SemVer& b);

inline std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  return compare_versions(a, b);
}
inline bool operator==(const SemVer& a, const SemVer& b) {
  return compare_versions(a, b) == std::strong_ordering::equal;
}

}  // namespace lomis
