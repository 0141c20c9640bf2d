// Arbitrary bytes as a URL, alone and against a fixed base: parsing must not
// crash, and the href of a parsed URL must parse back to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/url.h"

namespace {

void check_round_trip(const lomis::Result<lomis::Url>& url) {
  if (!url) return;
  const auto again = lomis::Url::parse(url->href());
  if (!again || again->href() != url->href()) std::abort();
  // The parts and the origin must be readable on any URL that parsed.
  (void)url->origin().serialize();
  (void)url->pathname();
  (void)url->query();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const lomis::Url base = lomis::Url::parse("https://user:pw@app.lomis.example:8443/a/b/c?q#f").value();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_round_trip(lomis::Url::parse(input));
  check_round_trip(lomis::Url::parse(input, &base));
  return 0;
}
