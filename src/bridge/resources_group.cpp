/*
 * Gives pages one resource command, "close". It closes the resource whose id is in the call's
 * "rid" argument, in the calling web view's resource table, and resolves with null.
 */
#include "bridge/bridge_state.h"
#include "bridge/built_in_groups.h"
#include "bridge/page_call.h"

namespace lomis {

namespace {

Status close(const PageCall& call) {
  auto rid = call.args().u32("rid");
  if (!rid) return std::unexpected(rid.error());
  if (auto closed = call.app.bridge().resources(call.webview_label)->close(*rid); !closed) return closed;
  call.resolve(nullptr);
  return {};
}

}  // namespace

CommandGroup resources_group() {
  return CommandGroup{
      .name = kResourcesGroup,
      .initialize = nullptr,
      .handle =
          [](PageCall& call) {
            // Returning false leaves every other command unhandled by this group.
            if (call.command != "close") return false;
            if (auto done = close(call); !done) call.reject(done.error());
            return true;
          },
      .page_script = {},
      .own_scheme = {},
  };
}

}  // namespace lomis
