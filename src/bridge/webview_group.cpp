// The web view group: where each window's web view lies. Each window holds exactly one web
// view under the window's own label.

#include "bridge/built_in_groups.h"
#include "bridge/command_table.h"
#include "bridge/page_call.h"
#include "bridge/window_label.h"
#include "bridge/window_records.h"
#include "bridge/window_script_texts.h"

namespace lomis {

namespace {

// Lists one web view per window, each under its window's label, in the order the platform gives
// the windows.
Status get_all_webviews(const PageCall& call) {
  OrderedJson list = OrderedJson::array();
  for (const std::string& label : call.app.platform().window_labels()) {
    list.push_back(OrderedJson{{"window_label", label}, {"label", label}});
  }
  call.resolve(list);
  return {};
}

Status webview_bounds(const PageCall& call, bool want_position) {
  // A label that fails to resolve is answered with the web view not-found text. A label that
  // resolves but has no bounds gets the same text.
  auto label = resolve_window_label(call, kWebviewNotFoundText);
  if (!label) return std::unexpected(label.error());
  auto bounds = call.app.platform().webview_bounds(*label);
  if (!bounds) return fail(kWebviewNotFoundText);
  // The bounds pair holds the position first and the size second.
  call.resolve(want_position ? whole_position_json(bounds->first) : size_json(bounds->second));
  return {};
}

Status webview_position(const PageCall& call) { return webview_bounds(call, true); }
Status webview_size(const PageCall& call) { return webview_bounds(call, false); }

constexpr AnsweringCommandEntry kWebviewCommands[] = {
    {"get_all_webviews", get_all_webviews},
    {"webview_position", webview_position},
    {"webview_size", webview_size},
};

}  // namespace

CommandGroup webview_group() {
  return CommandGroup{
      .name = kWebviewGroup,
      .initialize = nullptr,
      .handle = answering_command_handler(kWebviewCommands),
      .page_script = std::string(window_script_texts::kPrintReplacementScript),
      .own_scheme = {},
  };
}

}  // namespace lomis
