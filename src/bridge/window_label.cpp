/*
 * Picks the window a command targets: the call's optional "label" argument, otherwise the calling
 * window, which the platform must know.
 */
#include "bridge/window_label.h"

namespace lomis {

Result<std::string> resolve_window_label(const PageCall& call, const char* not_found_text) {
  auto given = call.args().optional_string("label");
  if (!given) return std::unexpected(given.error());
  std::string label = given->value_or(call.window_label);
  if (!call.app.platform().has_window(label)) return fail(not_found_text);
  return label;
}

}  // namespace lomis
