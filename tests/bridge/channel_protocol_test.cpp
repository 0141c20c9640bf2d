/*
 * These tests cover the channel protocol. parse_channel_id reads a callback id from a
 * "__CHANNEL__:N" string. The script builders produce JavaScript that delivers indexed items and
 * an end marker to a channel callback, checked by running them through page_after and reading the
 * recorded calls and console errors. ChannelDataStore keeps responses under fresh ids until each
 * is taken once. fetch_channel_item reads the id from a request header and takes that item from
 * the store.
 */
#include "bridge/channel_protocol.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "node_script.h"

namespace lomis {
namespace {

using node_script::page_after;

// The prefix must match exactly, including case. Decimal digits follow, with at most one leading
// '+' and no spaces, within the uint32 range: 4294967296, which is 2^32, fails. Non-string values
// get a type error quoting their JSON text.
TEST(ChannelId, ParsesTheCallbackIdAfterThePrefix) {
  struct Case {
    OrderedJson value;
    std::optional<uint32_t> id;
    std::string error;
  };
  const std::string wrong_type = "`, expected a string in the `__CHANNEL__:ID` format";
  const Case cases[] = {
      {"__CHANNEL__:42", 42u, ""},
      {"__CHANNEL__:+42", 42u, ""},
      {"__CHANNEL__:0", 0u, ""},
      {"__CHANNEL__:4294967295", 4294967295u, ""},
      {"__CHANNEL__:4294967296", std::nullopt, "invalid channel ID"},
      {"__CHANNEL__:", std::nullopt, "invalid channel ID"},
      {"__CHANNEL__:+", std::nullopt, "invalid channel ID"},
      {"__CHANNEL__:-1", std::nullopt, "invalid channel ID"},
      {"__CHANNEL__:++1", std::nullopt, "invalid channel ID"},
      {"__CHANNEL__:1a", std::nullopt, "invalid channel ID"},
      {"__CHANNEL__: 1", std::nullopt, "invalid channel ID"},
      {"42", std::nullopt, "invalid channel string"},
      {"__channel__:42", std::nullopt, "invalid channel string"},
      {"", std::nullopt, "invalid channel string"},
      {42, std::nullopt, "invalid channel value `42" + wrong_type},
      {nullptr, std::nullopt, "invalid channel value `null" + wrong_type},
      {OrderedJson({{"id", 1}}), std::nullopt, "invalid channel value `{\"id\":1}" + wrong_type},
  };
  for (const Case& one : cases) {
    Result<uint32_t> id = parse_channel_id(one.value);
    if (one.id) {
      ASSERT_TRUE(id) << one.value << ": " << id.error().message;
      EXPECT_EQ(*id, *one.id);
    } else {
      ASSERT_FALSE(id) << one.value;
      EXPECT_EQ(id.error().message, one.error) << one.value;
    }
  }
}

TEST(ChannelScripts, ItemsReachTheChannelWithTheirIndex) {
  const std::vector<uint8_t> bytes{0, 1, 128, 255};
  // The four scripts run joined in one page. Each delivers [id, {message, index}], with bytes as
  // an arrayBuffer number array and the end as end:true. The escaped quotes in the JSON text must
  // survive.
  const std::string script = channel_json_item_script(7, 0, R"({"progress":"it's \"half\""})") + ";\n" +
                             channel_bytes_item_script(7, 1, bytes) + ";\n" + channel_bytes_item_script(7, 2, {}) +
                             ";\n" + channel_end_script(7, 3);
  Json page = page_after(script);
  EXPECT_EQ(page["calls"], Json::parse(R"([
    [7, {"message": {"progress": "it's \"half\""}, "index": 0}],
    [7, {"message": {"arrayBuffer": [0, 1, 128, 255]}, "index": 1}],
    [7, {"message": {"arrayBuffer": []}, "index": 2}],
    [7, {"end": true, "index": 3}]
  ])"));
}

// A page bridge whose invoke answers from `answers` by the channel id header, or rejects.
const std::string kFakeInvoke = R"JS(
const invoked = [];
const answers = {"5": {big: "item"}};
window.__SHELL_INTERNALS__.invoke = (cmd, payload, options) => {
  invoked.push([cmd, payload, options]);
  const id = options.headers["Shell-Channel-Id"];
  return id in answers ? Promise.resolve(answers[id]) : Promise.reject("data not found");
};
)JS";

TEST(ChannelScripts, FetchedItemsArePassedOnWithTheirIndex) {
  // The script invokes the fetch command with a null payload and the item id as a header, then
  // passes the answer on with the given index 4; "invoked" makes page_after return that list as
  // extra.
  Json page = page_after(channel_fetch_item_script(9, 4, 5), kFakeInvoke, "invoked");
  EXPECT_EQ(page["extra"],
            Json::parse(R"([["plugin:__SHELL_CHANNEL__|fetch", null, {"headers": {"Shell-Channel-Id": "5"}}]])"));
  EXPECT_EQ(page["calls"], Json::parse(R"([[9, {"message": {"big": "item"}, "index": 4}]])"));
  EXPECT_EQ(page["consoleErrors"], Json::array());
}

TEST(ChannelScripts, AFailedFetchIsWrittenToTheConsole) {
  // The fake has no answer for id 6 and rejects, so nothing reaches the channel and the rejection
  // text goes to the console.
  Json page = page_after(channel_fetch_item_script(9, 4, 6), kFakeInvoke);
  EXPECT_EQ(page["calls"], Json::array());
  EXPECT_EQ(page["consoleErrors"], Json::array({"data not found"}));
}

// Ids differ per item, items can be taken in any order, a taken id gives nullopt afterwards, and
// JSON is kept as compact text.
TEST(ChannelDataStore, ItemsAreTakenOnce) {
  ChannelDataStore store;
  const uint32_t json_id = store.put(InvokeResponse::ok(OrderedJson({{"a", 1}})));
  const uint32_t bytes_id = store.put(InvokeResponse::ok_bytes({1, 2}));
  EXPECT_NE(json_id, bytes_id);

  std::optional<InvokeResponse> bytes = store.take(bytes_id);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->bytes, (Bytes{1, 2}));
  EXPECT_FALSE(store.take(bytes_id));
  std::optional<InvokeResponse> json = store.take(json_id);
  ASSERT_TRUE(json);
  EXPECT_EQ(json->json, R"({"a":1})");
}

// Four threads make 500 puts each; the jthreads join at the end of the block, before ids is read,
// and all 2000 ids must be distinct and takeable.
TEST(ChannelDataStore, IdsStayUniqueAcrossThreads) {
  ChannelDataStore store;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::vector<std::vector<uint32_t>> ids(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) ids[t].push_back(store.put(InvokeResponse::ok(OrderedJson(i))));
      });
    }
  }
  std::set<uint32_t> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), size_t{kThreads * kPerThread});
  for (uint32_t id : all) EXPECT_TRUE(store.take(id)) << id;
}

// Unlike parse_channel_id, the header value rejects a leading '+'. A missing header, including a
// list with only other headers, and a second fetch of a taken id also fail. Each error comes back
// as a JSON-encoded string.
TEST(ChannelFetch, AnswersWithTheStoredItemOrTheRightError) {
  ChannelDataStore store;
  const uint32_t id = store.put(InvokeResponse::ok_bytes({9, 8, 7}));

  InvokeResponse fetched = fetch_channel_item(store, {{"shell-channel-id", std::to_string(id)}});
  ASSERT_TRUE(fetched.is_ok());
  EXPECT_EQ(fetched.kind, InvokeResponse::Kind::ok_bytes);
  EXPECT_EQ(fetched.bytes, (Bytes{9, 8, 7}));

  struct Case {
    platform::HeaderList headers;
    const char* error;
  };
  const Case cases[] = {
      {{}, "missing channel id header"},
      {{{"Shell-Callback", "1"}}, "missing channel id header"},
      {{{"Shell-Channel-Id", "x"}}, "invalid channel ID"},
      {{{"Shell-Channel-Id", "+1"}}, "invalid channel ID"},
      {{{"Shell-Channel-Id", "4294967296"}}, "invalid channel ID"},
      {{{"Shell-Channel-Id", std::to_string(id)}}, "data not found"},
  };
  for (const Case& one : cases) {
    InvokeResponse answer = fetch_channel_item(store, one.headers);
    EXPECT_EQ(answer.kind, InvokeResponse::Kind::error) << one.error;
    EXPECT_EQ(answer.json, to_json_text(OrderedJson(one.error)));
  }
}

}  // namespace
}  // namespace lomis
