#pragma once
// Request headers as the updater sends them: an ordered list, because a page may
// repeat a name on purpose and the order it gave is the order on the wire.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lomis {

struct HttpHeader {
  std::string name;
  std::string value;
  bool operator==(const HttpHeader&) const = default;
};

using HttpHeaders = std::vector<HttpHeader>;

// Header names compare without regard to ASCII case.
bool same_header_name(std::string_view a, std::string_view b);

bool has_header(const HttpHeaders& headers, std::string_view name);

// The value of the last header with that name, as the response's framing uses it.
std::optional<std::string_view> last_header_value(const HttpHeaders& headers, std::string_view name);

// Replaces every header of that name by one with this value, kept where the first
// one stood; appends it when there was none.
void set_header(HttpHeaders& headers, std::string name, std::string value);

// A name must be a non-empty token; a value may hold visible characters, blanks,
// tabs and bytes from 0x80 up, never CR, LF or other control bytes, so that no
// header can smuggle another line into the request.
Status validate_header(std::string_view name, std::string_view value);

}  // namespace lomis
