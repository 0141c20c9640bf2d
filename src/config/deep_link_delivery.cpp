/*
 * Turns the platform's link hand-overs into deliveries. Opened URLs and web-browsing activities
 * are parsed and normalised through href. Each delivery is emitted to the pages and then stored as
 * the current links. listen_for_links installs both handlers, each capturing its own copy of the
 * app handle.
 */
#include "config/deep_link_delivery.h"

#include "base/url.h"
#include "bridge/events.h"
#include "config/deep_link_state.h"

namespace lomis {

std::vector<std::string> links_from_opened_urls(const std::vector<std::string>& texts) {
  std::vector<std::string> links;
  for (const std::string& text : texts) {
    if (auto url = Url::parse(text)) links.push_back(url->href());
  }
  return links;
}

std::optional<std::string> link_from_continued_activity(const platform::ContinuedActivity& activity) {
  if (activity.type != platform::kBrowsingWebActivity) return std::nullopt;
  if (!activity.web_page_url) return std::nullopt;
  auto url = Url::parse(*activity.web_page_url);
  if (!url) return std::nullopt;
  return url->href();
}

void deliver_links(const AppHandle& app, const std::vector<std::string>& links) {
  // No page listening is not a failure: the links are still kept for get_current.
  (void)emit(app, kDeepLinkEvent, OrderedJson(links));
  // Stored after emitting, even when the list is empty, so get_current can then report an empty
  // list rather than nullopt.
  deep_link_state(app).replace(links);
}

void listen_for_links(const AppHandle& app) {
  AppHandle target = app;
  app.platform().set_link_handlers(platform::LinkHandlers{
      .opened_urls = [target](const std::vector<std::string>& urls) { deliver_links(target, links_from_opened_urls(urls)); },
      .continued_activity =
          [target](const platform::ContinuedActivity& activity) {
            std::optional<std::string> link = link_from_continued_activity(activity);
            // Returning false declines the activity, and no delivery takes place.
            if (!link) return false;
            deliver_links(target, {*link});
            return true;
          },
  });
}

}  // namespace lomis
