#pragma once
// The message endpoint's wire format: a posted JSON text becomes an invoke request;
// answers and reports travel back as script evaluated in the page.

#include <string>
#include <string_view>

#include "base/result.h"
#include "bridge/invoke.h"

namespace lomis {

// Parses one posted message. The origin is the posting page's URL; headers come from
// options.headers. The error is the JSON parser's (or the message shape's) error text.
Result<InvokeRequest> parse_ipc_message(std::string_view text, const std::string& frame_url);

// Writes `text` to the page's console as an error.
std::string console_error_script(std::string_view text);

// Calls runCallback with the callback (ok) or error id of the call and the answer's
// value; raw bytes travel as an array of numbers. A JSON text longer than 10240 bytes that
// starts with "{" or "[" is embedded as JSON.parse('...').
std::string ipc_message_answer_script(uint32_t callback, uint32_t error, const InvokeResponse& response);

// `window.__SHELL_INTERNALS__.runCallback(<id>, <embedded json text>)`, with the
// JSON.parse rule above.
std::string run_callback_script(uint32_t id, std::string_view json_text);

// The longest string literal a page's script engine takes: 2^30 - 3 bytes.
inline constexpr size_t kMaxScriptStringLiteral = (size_t{1} << 30) - 3;

// A JSON text as a script expression by the JSON.parse rule above: the text itself, or
// JSON.parse('...') unless that literal (quotes included) would be longer than
// `max_literal_bytes`.
std::string embed_json_in_script(std::string_view json_text, size_t max_literal_bytes = kMaxScriptStringLiteral);

}  // namespace lomis
