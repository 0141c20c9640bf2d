#include "config/deep_link_group.h"

#include "bridge/command_table.h"
#include "bridge/page_call.h"
#include "config/deep_link_delivery.h"
#include "config/deep_link_settings.h"
#include "config/deep_link_state.h"

namespace lomis {

namespace {

// Kept for the life of the application, though nothing here acts on it.
struct DeepLinkSettingsSlot {
  DeepLinkSettings settings;
};

Status initialize(const AppHandle& app, const OrderedJson* entry) {
  auto settings = read_deep_link_settings(entry);
  if (!settings) return std::unexpected(settings.error());
  app.state().manage(DeepLinkSettingsSlot{std::move(*settings)});
  (void)deep_link_state(app);
  listen_for_links(app);
  return {};
}

void get_current(PageCall& call) {
  std::optional<std::vector<std::string>> links = deep_link_state(call.app).current();
  call.resolve(links ? OrderedJson(*links) : OrderedJson(nullptr));
}

// register, unregister and is_registered: the argument is read as for any command, then
// refused.
void scheme_registration(PageCall& call) {
  if (auto protocol = call.args().string("protocol"); !protocol) return call.reject(protocol.error());
  call.reject(kUnsupportedPlatformText);
}

constexpr SelfAnsweringCommandEntry kDeepLinkCommands[] = {
    {"get_current", get_current},
    {"register", scheme_registration},
    {"unregister", scheme_registration},
    {"is_registered", scheme_registration},
};

}  // namespace

CommandGroup deep_link_group() {
  return CommandGroup{
      .name = kDeepLinkGroup,
      .initialize = initialize,
      .handle = self_answering_command_handler(kDeepLinkCommands),
      .page_script = {},
      .own_scheme = {},
  };
}

}  // namespace lomis
