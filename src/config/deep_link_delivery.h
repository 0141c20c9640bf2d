#pragma once
// How links the desktop hands over become one delivery to the pages.

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/app.h"

namespace lomis {

inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";

// The opened links that parse as URLs, normalised, in the desktop's order; the others are
// dropped without notice.
std::vector<std::string> links_from_opened_urls(const std::vector<std::string>& texts);
// The one link of a continued web-browsing activity; nullopt declines the activity.
std::optional<std::string> link_from_continued_activity(const platform::ContinuedActivity& activity);

// Main thread: tells every listener of the pages, then keeps the links as the current
// ones. One event per delivery, an empty list included.
void deliver_links(const AppHandle& app, const std::vector<std::string>& links);

// Feeds the platform's link hand-overs into deliveries.
void listen_for_links(const AppHandle& app);

}  // namespace lomis
