/*
 * Registers the channel group, whose one command, fetch, hands the page a parked item named by its
 * header; any other command is reported unhandled by returning false.
 */
#include "bridge/bridge_state.h"
#include "bridge/built_in_groups.h"
#include "bridge/channel_protocol.h"
#include "bridge/page_call.h"

namespace lomis {

CommandGroup channel_group() {
  return CommandGroup{
      .name = kChannelGroup,
      .initialize = nullptr,
      .handle =
          [](PageCall& call) {
            if (call.command != "fetch") return false;
            call.respond(fetch_channel_item(call.app.bridge().channel_data(), call.headers));
            return true;
          },
      .page_script = {},
      .own_scheme = {},
  };
}

}  // namespace lomis
