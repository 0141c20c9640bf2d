#include "shell/invoke_key.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/encoding.h"

namespace lomis {

// Fills 16 bytes from getrandom and Z85-encodes them into the run's invoke key.
Result<std::string> make_invoke_key() {
  std::array<uint8_t, 16> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may return fewer bytes than asked, so the loop asks again for the rest; an
    // interrupted call (EINTR) is simply retried.
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("failed to read from the system's entropy source: ") + std::strerror(errno));
    }
    filled += static_cast<size_t>(got);
  }
  return z85_encode(bytes);
}

}  // namespace lomis
