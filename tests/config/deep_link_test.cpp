// Links the desktop hands over, as pages hear them and as get_current answers them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bridge/event_protocol.h"
#include "bridge/page_call.h"
#include "config/deep_link_group.h"
#include "config/deep_link_settings.h"
#include "../bridge/program_app_fixture.h"

namespace lomis {
namespace {

using namespace std::chrono_literals;

// Fixture helpers that listen for the deep-link event, count what the main page was handed, and
// read get_current.
class DeepLinkTest : public test_support::ProgramAppTest {
 protected:
  // Registers a page listener for the deep-link event and returns its id.
  uint32_t listen() {
    // Registers handler 9 for any target. If the answer is not a number, 0 is returned, and the
    // counts below then fail.
    OrderedJson id = value_of(call("plugin:event|listen",
                                   {{"event", "deep-link://new-url"}, {"target", {{"kind", "Any"}}}, {"handler", 9}}));
    return id.is_number() ? id.get<uint32_t>() : 0;
  }

  // How many times the page has been handed the event with exactly this payload.
  long deliveries_of(const OrderedJson& payload, uint32_t listener) {
    // The predicate is never true, so this only lets the platform run for 20 ms, letting queued
    // deliveries reach the page before scripts are counted.
    platform_.wait_until([] { return false; }, 20ms);
    // Builds the exact delivery script for this payload and listener, so a count matches only
    // identical deliveries.
    std::string expected = event_delivery_script("deep-link://new-url", to_json_text(payload), {listener});
    std::vector<std::string> scripts = platform_.evaluated_scripts("main");
    return std::count(scripts.begin(), scripts.end(), expected);
  }

  // Every deep-link event the page has been handed so far.
  long all_deliveries() {
    platform_.wait_until([] { return false; }, 20ms);
    std::vector<std::string> scripts = platform_.evaluated_scripts("main");
    // A script counts when it names the event and carries the listener marker, so deliveries of
    // any payload are counted.
    return std::count_if(scripts.begin(), scripts.end(), [](const std::string& script) {
      return script.find("deep-link://new-url") != std::string::npos &&
             script.find("__internal_unstable_listeners_function_id__") != std::string::npos;
    });
  }

  OrderedJson current() { return value_of(call("plugin:deep-link|get_current", OrderedJson::object())); }
};

TEST_F(DeepLinkTest, GetCurrentIsNullBeforeTheFirstDelivery) { EXPECT_EQ(current(), nullptr); }

// Each step is one delivery; what the page hears and what get_current answers afterwards.
TEST_F(DeepLinkTest, EachDeliveryIsOneEventAndReplacesTheCurrentLinks) {
  struct Step {
    std::vector<std::string> opened;
    OrderedJson links;
  };
  // Delivered links are normalized. The scheme and host are lowercased, the path keeps its case,
  // the space becomes %20 and "a/../b" becomes "b". Invalid links are dropped, and a delivery with
  // none left sets the current links to an empty array.
  const std::vector<Step> steps = {
      {{"lomis://open/a", "LOMIS://Open/B?x=1 2", "lomis://open/c"},
       {"lomis://open/a", "lomis://Open/B?x=1%202", "lomis://open/c"}},
      // Fewer links than before: nothing of the earlier delivery is left.
      {{"https://Example.com/a/../b", "lomis://two"}, {"https://example.com/b", "lomis://two"}},
      // Invalid elements are dropped, the valid ones keep their order.
      {{"not a url", "lomis://kept", "http://[::1"}, {"lomis://kept"}},
      // Nothing valid: the event is still sent, and the current links become empty, not null.
      {{"::"}, OrderedJson::array()},
      {{}, OrderedJson::array()},
  };
  uint32_t listener = listen();
  // The count is taken as a baseline, so only deliveries made in the loop are compared with the
  // step number.
  long events_before = all_deliveries();
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    platform_.open_urls(steps[i].opened);
    EXPECT_EQ(all_deliveries() - events_before, long(i + 1));
    EXPECT_EQ(current(), steps[i].links);
  }
  EXPECT_EQ(deliveries_of({"lomis://kept"}, listener), 1);
  // Steps 3 and 4 each delivered an empty array, so that payload reached the listener twice.
  EXPECT_EQ(deliveries_of(OrderedJson::array(), listener), 2);
  EXPECT_EQ(deliveries_of({"https://example.com/b", "lomis://two"}, listener), 1);
}

TEST_F(DeepLinkTest, ALinkThatArrivedBeforeThePageListenedIsStillCurrent) {
  platform_.open_urls({"lomis://launch"});
  uint32_t listener = listen();
  // A link opened before the listener exists is not redelivered to it, yet get_current still
  // answers it.
  EXPECT_EQ(deliveries_of({"lomis://launch"}, listener), 0);
  EXPECT_EQ(current(), OrderedJson({"lomis://launch"}));
}

TEST_F(DeepLinkTest, AContinuedBrowsingActivityDeliversItsAddressAlone) {
  struct Case {
    platform::ContinuedActivity activity;
    bool accepted;
  };
  // Only the browsing-web activity with a parsable address is accepted. Its host is lowercased and
  // its fragment kept.
  const std::vector<Case> cases = {
      {{"com.example.handoff", "https://example.com/x"}, false},
      {{platform::kBrowsingWebActivity, std::nullopt}, false},
      {{platform::kBrowsingWebActivity, "no address"}, false},
      {{platform::kBrowsingWebActivity, "https://EXAMPLE.com/page#top"}, true},
  };
  uint32_t listener = listen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.activity.type + " " + c.activity.web_page_url.value_or("<none>"));
    EXPECT_EQ(platform_.continue_activity(c.activity), c.accepted);
    // The counts are cumulative, and the accepted case comes last, so they stay 0 until it is
    // reached.
    EXPECT_EQ(all_deliveries(), c.accepted ? 1 : 0);
    EXPECT_EQ(current(), c.accepted ? OrderedJson({"https://example.com/page#top"}) : OrderedJson(nullptr));
  }
  EXPECT_EQ(deliveries_of({"https://example.com/page#top"}, listener), 1);
}

TEST_F(DeepLinkTest, SchemeRegistrationIsRefusedByThePermissionsAndByTheGroup) {
  for (const char* command : {"register", "unregister", "is_registered"}) {
    SCOPED_TRACE(command);
    std::string full = std::string("plugin:deep-link|") + command;
    // The permissions refuse all three scheme commands with the full command name.
    EXPECT_EQ(error_of(call(full, {{"protocol", "lomis"}})), "Command " + full + " not allowed by ACL");

    // The group itself, as a grant would let the call reach it.
    auto played = [&](const OrderedJson& body) {
      std::optional<InvokeResponse> answer;
      // A hand-built call with empty grants goes straight to the group, past the permission check.
      PageCall page_call{.app = *app_,
                         .command = command,
                         .full_command = full,
                         .window_label = "main",
                         .webview_label = "main",
                         .body = body,
                         .headers = {},
                         .origin = {},
                         .grants = {},
                         .answer = std::make_shared<CallAnswer>([&](InvokeResponse r) { answer = std::move(r); })};
      // The group claims the command; its answer is "unsupported platform", or an argument error
      // when protocol is missing.
      EXPECT_TRUE(app_->group(kDeepLinkGroup)->handle(page_call));
      return error_of(answer);
    };
    EXPECT_EQ(played({{"protocol", "lomis"}}), "unsupported platform");
    EXPECT_EQ(played(OrderedJson::object()),
              std::string("invalid args `protocol` for command `") + command + "`: command " + command +
                  " missing required key protocol");
  }
}

TEST(DeepLinkSettings, ReadsOneProtocolOrAListOfThem) {
  OrderedJson built_in = {{"desktop", {{"schemes", {"lomis"}}}}};
  // A single desktop object is read as a list of one entry. A null entry gives an empty list, not
  // an error.
  auto one = read_deep_link_settings(&built_in);
  ASSERT_TRUE(one) << one.error().message;
  ASSERT_EQ(one->desktop.size(), 1u);
  EXPECT_EQ(one->desktop[0].schemes, std::vector<std::string>{"lomis"});

  OrderedJson listed = {{"desktop", {{{"schemes", {"a", "b"}}, {"name", "A"}}, {{"schemes", {"c"}}, {"role", "Viewer"}}}}};
  auto two = read_deep_link_settings(&listed);
  ASSERT_TRUE(two) << two.error().message;
  ASSERT_EQ(two->desktop.size(), 2u);
  EXPECT_EQ(two->desktop[0].schemes, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(two->desktop[0].name, "A");
  EXPECT_EQ(two->desktop[1].role, "Viewer");

  auto none = read_deep_link_settings(nullptr);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->desktop.empty());
}

TEST(DeepLinkSettings, AMalformedEntryNamesTheKey) {
  struct Case {
    OrderedJson entry;
    const char* error;
  };
  // Errors name the key path: `desktop.…` when desktop is one object, `desktop[i].…` for an
  // element of a list.
  const std::vector<Case> cases = {
      {"lomis", "deep-link settings: the entry must be an object"},
      {{{"desktop", {{"domains", {"x"}}}}}, "deep-link settings: `desktop.schemes` is missing"},
      {{{"desktop", {{"schemes", "lomis"}}}}, "deep-link settings: `desktop.schemes` must be an array of texts"},
      {{{"desktop", {{{"schemes", {"a"}}}, {{"schemes", {1}}}}}},
       "deep-link settings: `desktop[1].schemes` must be an array of texts"},
      {{{"desktop", {3}}}, "deep-link settings: `desktop[0]` must be an object"},
      {{{"desktop", {{"schemes", {"a"}}, {"name", 1}}}}, "deep-link settings: `desktop.name` must be a text"},
  };
  for (const Case& c : cases) {
    auto settings = read_deep_link_settings(&c.entry);
    ASSERT_FALSE(settings) << c.entry.dump();
    EXPECT_EQ(settings.error().message, c.error);
  }
}

}  // namespace
}  // namespace lomis
