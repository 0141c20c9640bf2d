// The updater's page commands through the real call path, against a release store on
// 127.0.0.1 and a bundle in a scratch directory.

#include <gtest/gtest.h>

#include "bridge/channel_protocol.h"
#include "updater_app_fixture.h"

namespace lomis {
namespace {

using test::ScriptedResponse;

// Drives the updater's commands as the page would, through the fixture's send and answer path.
class UpdaterGroupTest : public test::UpdaterAppTest {
 protected:
  // The answer, once the command's task has given it.
  std::optional<InvokeResponse> call(const std::string& command, OrderedJson args) {
    // Commands are addressed as "plugin:updater|<command>"; the answer may come from a task, so it
    // is awaited for up to 20 seconds.
    return answer_within(send("plugin:updater|" + command, std::move(args)), std::chrono::seconds(20));
  }

  // Whether the page of "main" received exactly `items` on channel `id`, in order, and then
  // the channel's end.
  bool channel_delivered(uint32_t id, const std::vector<OrderedJson>& items) {
    // Builds the exact scripts expected: one item script per element with indices 0 to n-1, then
    // an end script carrying n. Five items give indices 0 to 4 and an end with 5.
    std::vector<std::string> expected;
    for (size_t index = 0; index < items.size(); ++index) {
      expected.push_back(channel_json_item_script(id, index, to_json_text(items[index])));
    }
    expected.push_back(channel_end_script(id, items.size()));
    // Keeps only evaluated scripts that match an expected one, in the order they ran, so unrelated
    // scripts are ignored while a repeated or out-of-order delivery makes the comparison fail.
    auto delivered = [&] {
      std::vector<std::string> seen;
      for (const std::string& script : platform_.evaluated_scripts("main")) {
        if (std::find(expected.begin(), expected.end(), script) != expected.end()) seen.push_back(script);
      }
      return seen;
    };
    // Waits up to 5 seconds for enough matching scripts; on timeout the comparison below reports
    // what did arrive.
    platform_.wait_until([&] { return delivered().size() >= expected.size(); }, std::chrono::seconds(5));
    EXPECT_EQ(delivered(), expected);
    // Compares again so the caller can assert on the result as well as see the failure recorded
    // above.
    return delivered() == expected;
  }
};

// The served version, 0.0.1, is below the installed 0.0.3, so a plain check answers null and only
// allowDowngrades yields the offer.
TEST_F(UpdaterGroupTest, CheckAnswersNullWhenUpToDateAndMetadataWhenDowngradesAreAllowed) {
  serve_manifest("0.0.1", "c2ln");
  EXPECT_EQ(value_of(call("check", OrderedJson::object())), nullptr);

  OrderedJson metadata = value_of(call("check", {{"allowDowngrades", true}}));
  ASSERT_TRUE(metadata.is_object()) << metadata;
  std::vector<std::string> keys;
  for (const auto& [key, value] : metadata.items()) keys.push_back(key);
  // OrderedJson keeps insertion order, so this also checks the order in which the metadata's keys
  // are emitted.
  EXPECT_EQ(keys, (std::vector<std::string>{"rid", "currentVersion", "version", "date", "body", "rawJson"}));
  EXPECT_EQ(metadata["currentVersion"], "0.0.3");
  EXPECT_EQ(metadata["version"], "0.0.1");
  // No pub_date in the manifest.
  EXPECT_EQ(metadata["date"], nullptr);
  EXPECT_EQ(metadata["body"], "Faster.");
  // rawJson carries the manifest as served, signature included.
  EXPECT_EQ(metadata["rawJson"]["signature"], "c2ln");
}

TEST_F(UpdaterGroupTest, CheckTakesTheTargetTheHeadersAndTheirErrors) {
  // The manifest lists both the plain platform key and the key with the bundle kind, each with its
  // own archive URL, so the download request shows which one was chosen.
  store_.serve("/latest.json",
               test::body_response(R"({"version": "1.5.0", "pub_date": "2026-12-01T10:00:00Z", "platforms": {
                 "darwin-aarch64-app": {"url": ")" + store_.url("/app.tar.gz") + R"(", "signature": "YQ=="},
                 "darwin-aarch64": {"url": ")" + store_.url("/plain.tar.gz") + R"(", "signature": "Yg=="}}})"));
  OrderedJson metadata =
      value_of(call("check", {{"target", "darwin-aarch64"}, {"headers", OrderedJson::array({OrderedJson::array({"X-Channel", "beta"}), OrderedJson::array({"x-channel", "rc"})})}}));
  ASSERT_TRUE(metadata.is_object()) << metadata;
  EXPECT_EQ(metadata["date"], "2026-12-01T10:00:00Z");
  // The store records requests in arrival order, so the last one is the check's manifest request.
  auto requests = store_.requests();
  ASSERT_FALSE(requests.empty());
  // A later pair with the same name replaces the earlier one.
  EXPECT_EQ(requests.back().header("x-channel"), "rc");

  // The target's own key wins over the one with the bundle kind: the download asks for it.
  (void)call("download", {{"rid", metadata["rid"]}, {"onEvent", "__CHANNEL__:5"}});
  requests = store_.requests();
  EXPECT_EQ(requests.back().target, "/plain.tar.gz");

  // A header name containing a space is rejected before any request is sent, with the name quoted
  // in the error.
  EXPECT_EQ(error_of(call("check", {{"headers", OrderedJson::array({OrderedJson::array({"Bad Name", "x"})})}})), "invalid HTTP header name `Bad Name`");
  EXPECT_EQ(error_of(call("check", {{"proxy", "not a url"}})), "invalid URL: relative URL without a base");
}

// Splits the archive into three pieces with 30 ms between them and expects one Progress event per
// piece. For a 1000-byte archive, third is 333 and the pieces are 333, 333 and 334, the last
// taking the remainder.
TEST_F(UpdaterGroupTest, DownloadSendsStartedProgressPerPieceAndFinished) {
  std::string archive = publish_release("the new program 1.5.0");
  size_t third = archive.size() / 3;
  ScriptedResponse response;
  response.pieces = {archive.substr(0, third), archive.substr(third, third), archive.substr(2 * third)};
  response.delay_between_pieces = std::chrono::milliseconds(30);
  store_.serve("/release.tar.gz", response);
  serve_manifest("1.5.0", test::sign_for_manifest(archive));

  OrderedJson metadata = value_of(call("check", OrderedJson::object()));
  ASSERT_TRUE(metadata.is_object()) << metadata;
  // A successful download answers the unsigned resource id of the downloaded bytes.
  OrderedJson bytes_rid = value_of(call("download", {{"rid", metadata["rid"]}, {"onEvent", "__CHANNEL__:9"}}));
  ASSERT_TRUE(bytes_rid.is_number_unsigned()) << bytes_rid;
  OrderedJson started = {{"event", "Started"}, {"data", {{"contentLength", archive.size()}}}};
  auto progress = [](size_t length) { return OrderedJson{{"event", "Progress"}, {"data", {{"chunkLength", length}}}}; };
  // Started reports the whole archive length before any Progress; Finished follows the last piece,
  // and the channel's end comes after it.
  EXPECT_TRUE(channel_delivered(9, {started, progress(third), progress(third), progress(archive.size() - 2 * third),
                                    OrderedJson{{"event", "Finished"}}}));

  // Installed over the bundle; the bytes handle is closed, the update handle stays.
  EXPECT_EQ(value_of(call("install", {{"updateRid", metadata["rid"]}, {"bytesRid", bytes_rid}})), nullptr);
  EXPECT_EQ(test::read_file(bundle_ / "lomis"), "the new program 1.5.0");
  std::string closed = "resource id " + to_json_text(bytes_rid) + " is invalid";
  // The same install again fails on the bytes id, which shows the first install closed it while
  // the update id was still accepted.
  EXPECT_EQ(error_of(call("install", {{"updateRid", metadata["rid"]}, {"bytesRid", bytes_rid}})), closed);
}

TEST_F(UpdaterGroupTest, InstallWithAClosedBytesHandleInstallsNothing) {
  std::string archive = publish_release("the new program 1.5.0");
  serve_manifest("1.5.0", test::sign_for_manifest(archive));
  OrderedJson metadata = value_of(call("check", OrderedJson::object()));
  ASSERT_TRUE(metadata.is_object()) << metadata;
  OrderedJson bytes_rid = value_of(call("download", {{"rid", metadata["rid"]}, {"onEvent", "__CHANNEL__:3"}}));
  ASSERT_TRUE(bytes_rid.is_number_unsigned()) << bytes_rid;
  // Closes the bytes resource directly in the bridge's table for "main", as the page could, before
  // install is called.
  ASSERT_TRUE(app_->bridge().resources("main")->close(bytes_rid.get<uint32_t>()));

  EXPECT_EQ(error_of(call("install", {{"updateRid", metadata["rid"]}, {"bytesRid", bytes_rid}})),
            "resource id " + to_json_text(bytes_rid) + " is invalid");
  EXPECT_EQ(test::read_file(bundle_ / "lomis"), test::kInstalledProgram);
  // The update handle names an offer, not bytes.
  EXPECT_EQ(error_of(call("install", {{"updateRid", metadata["rid"]}, {"bytesRid", metadata["rid"]}})),
            "resource id " + to_json_text(metadata["rid"]) + " is invalid");
}

TEST_F(UpdaterGroupTest, DownloadAndInstallRefusesABadSignatureAndLeavesTheBundle) {
  publish_release("the new program 1.5.0");
  // The signature covers different bytes than the published archive, so verification must fail
  // after the download.
  serve_manifest("1.5.0", test::sign_for_manifest("other bytes"));
  OrderedJson metadata = value_of(call("check", OrderedJson::object()));
  ASSERT_TRUE(metadata.is_object()) << metadata;
  std::string error = error_of(call("download_and_install", {{"rid", metadata["rid"]}, {"onEvent", "__CHANNEL__:4"}}));
  EXPECT_EQ(error, "The signature verification failed");
  // A refused signature must leave the installed program unchanged.
  EXPECT_EQ(test::read_file(bundle_ / "lomis"), test::kInstalledProgram);
}

}  // namespace
}  // namespace lomis
