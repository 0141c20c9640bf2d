/*
 * Checks EventRegistry, which records each listener under the webview that registered it and
 * reports which listener ids, grouped by webview, an event should reach. receivers takes an
 * optional target, where nullptr means every listener of the event name; window_receivers selects
 * by a window label. Results map each webview label to its ids in registration order, so the
 * comparisons depend on the order of the listen calls.
 */
#include "bridge/event_registry.h"

#include <gtest/gtest.h>

#include <set>

namespace lomis {
namespace {

using Kind = EventTarget::Kind;
using Receivers = std::map<std::string, std::vector<uint32_t>>;

TEST(EventRegistry, ListenersAreFoundByNameTargetAndWebView) {
  EventRegistry registry;
  // listen takes the registering webview, event name, target and handler id, and returns a
  // listener id; the set below checks that all six ids are distinct.
  uint32_t any_main = registry.listen("main", "ping", {Kind::any, ""}, 10);
  uint32_t window_main = registry.listen("main", "ping", {Kind::window, "main"}, 11);
  uint32_t window_other = registry.listen("window-2", "ping", {Kind::window, "window-2"}, 12);
  uint32_t webview_other = registry.listen("window-2", "ping", {Kind::webview_window, "main"}, 13);
  uint32_t app_listener = registry.listen("window-2", "ping", {Kind::app, ""}, 14);
  uint32_t other_event = registry.listen("main", "pong", {Kind::any, ""}, 15);
  EXPECT_EQ(std::set<uint32_t>({any_main, window_main, window_other, webview_other, app_listener, other_event}).size(),
            6u);

  EXPECT_EQ(registry.receivers("ping", nullptr),
            (Receivers{{"main", {any_main, window_main}}, {"window-2", {window_other, webview_other, app_listener}}}));
  const EventTarget to_main_window{Kind::window, "main"};
  // Sending to Window "main" leaves out window-2's Window, WebviewWindow and App listeners, which
  // fail the event_target_matches rule for that target.
  EXPECT_EQ(registry.receivers("ping", &to_main_window), (Receivers{{"main", {any_main, window_main}}}));
  const EventTarget to_app{Kind::app, ""};
  // An App target reaches only the Any and App listeners.
  EXPECT_EQ(registry.receivers("ping", &to_app), (Receivers{{"main", {any_main}}, {"window-2", {app_listener}}}));
  // The WebviewWindow listener labelled "main" is picked even though window-2 registered it, while
  // the Window listener labelled "window-2" is left out.
  EXPECT_EQ(registry.window_receivers("ping", "main"),
            (Receivers{{"main", {any_main, window_main}}, {"window-2", {webview_other}}}));
  EXPECT_TRUE(registry.receivers("nobody", nullptr).empty());
}

TEST(EventRegistry, UnlistenNeedsTheEventAndIdAndForgettingAWebViewDropsItsListeners) {
  EventRegistry registry;
  uint32_t first = registry.listen("main", "ping", {Kind::any, ""}, 1);
  uint32_t second = registry.listen("window-2", "ping", {Kind::any, ""}, 2);
  // Unlisten with the wrong event name leaves the listener in place.
  registry.unlisten("pong", first);
  EXPECT_EQ(registry.receivers("ping", nullptr).size(), 2u);
  registry.unlisten("ping", first);
  EXPECT_EQ(registry.receivers("ping", nullptr), (Receivers{{"window-2", {second}}}));
  // Removes every listener that "window-2" registered, so none remain for "ping".
  registry.forget_webview("window-2");
  EXPECT_TRUE(registry.receivers("ping", nullptr).empty());
}

}  // namespace
}  // namespace lomis
