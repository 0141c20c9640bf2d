#pragma once
// HTTP status codes written for people: "404 Not Found".

#include <string>
#include <string_view>

namespace lomis {

// The standard reason phrase of a status code, or "" for a code that has none.
std::string_view standard_reason_phrase(int status);

// The code, a blank and its standard reason phrase; the code alone when it has none.
std::string status_text(int status);

}  // namespace lomis
