#pragma once
// The links of the most recent delivery, shared between the main thread, which replaces
// them, and page commands, which copy them.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"

namespace lomis {

class DeepLinkState {
 public:
  // A delivery replaces the earlier links entirely; links are never merged or cleared.
  void replace(std::vector<std::string> links);
  // nullopt until the first delivery.
  std::optional<std::vector<std::string>> current() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<std::string>> links_;
};

// The application's one DeepLinkState, made on first use.
DeepLinkState& deep_link_state(const AppHandle& app);

}  // namespace lomis
