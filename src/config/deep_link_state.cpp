#include "config/deep_link_state.h"

namespace lomis {

namespace {

// Held through a pointer: the mutex cannot move into the managed state.
struct DeepLinkStateSlot {
  std::shared_ptr<DeepLinkState> state;
};

}  // namespace

void DeepLinkState::replace(std::vector<std::string> links) {
  std::lock_guard lock(mutex_);
  links_ = std::move(links);
}

std::optional<std::vector<std::string>> DeepLinkState::current() const {
  std::lock_guard lock(mutex_);
  return links_;
}

DeepLinkState& deep_link_state(const AppHandle& app) {
  app.state().manage(DeepLinkStateSlot{std::make_shared<DeepLinkState>()});
  return *app.state().get<DeepLinkStateSlot>()->state;
}

}  // namespace lomis
