// Downloading an offered archive from a release store on 127.0.0.1.

#include "update/download.h"

#include <gtest/gtest.h>

#include <limits>

#include "loopback_server.h"
#include "test_files.h"
#include "update/http_client_test_hooks.h"

namespace lomis {
namespace {

using test::Framing;
using test::LoopbackServer;
using test::ScriptedResponse;

// The 3000 padding bytes make the body more than 2000 bytes long, so it can be split into pieces
// of 1000, 1000 and the rest, or cut after 100 bytes.
const std::string kArchive = "pretend this is a gzip-compressed tar of the new bundle, " + std::string(3000, 'x');

// The signature covers `signed_bytes` under the test signing key, so only a body equal to them
// verifies; tests change headers or client options on the returned copy.
UpdateOffer offer_for(const std::string& url, std::string_view signed_bytes = kArchive) {
  return UpdateOffer{
      .current_version = "1.0.0",
      .version = "2.0.0",
      .date = std::nullopt,
      .body = std::nullopt,
      .target = "linux",
      .download_url = *Url::parse(url),
      .signature = test::sign_for_manifest(signed_bytes),
      .raw_json = OrderedJson::object(),
      .headers = {},
      .client = {},
      .pubkey = test::test_signing_key().pubkey_base64,
      .bundle_path = "/opt/lomis",
  };
}

// What the callbacks saw, in order: "chunk" or "finish".
struct Observed {
  // Only "chunk" and "finish" are ever recorded, in the order the callbacks ran.
  std::vector<std::string> events;
  std::vector<size_t> chunk_lengths;
  // The length passed with each chunk, parallel to chunk_lengths; nullopt when no usable
  // Content-Length arrived.
  std::vector<std::optional<uint64_t>> announced;

  // The lambdas capture this, so the Observed must outlive the download call, as each test's local
  // object does.
  DownloadChunkCallback on_chunk() {
    return [this](size_t length, std::optional<uint64_t> content_length) {
      events.push_back("chunk");
      chunk_lengths.push_back(length);
      announced.push_back(content_length);
    };
  }
  DownloadFinishCallback on_finish() {
    return [this] { events.push_back("finish"); };
  }
  // Compared with the body size to show every received byte was reported.
  size_t total() const {
    size_t sum = 0;
    for (size_t length : chunk_lengths) sum += length;
    return sum;
  }
};

// Turns text into the byte vector that download_update returns, so the two can be compared.
std::vector<uint8_t> bytes_of(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// body_response frames the body with Content-Length, so each chunk should carry the archive's
// size, and finish should run exactly once, last.
TEST(DownloadUpdate, ReturnsTheVerifiedBytes) {
  LoopbackServer store;
  store.serve("/2.0.0.tar.gz", test::body_response(kArchive));
  Observed observed;
  auto bytes = download_update(offer_for(store.url("/2.0.0.tar.gz")), observed.on_chunk(), observed.on_finish());
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(*bytes, bytes_of(kArchive));
  EXPECT_EQ(observed.total(), kArchive.size());
  ASSERT_FALSE(observed.events.empty());
  EXPECT_EQ(observed.events.back(), "finish");
  EXPECT_EQ(std::count(observed.events.begin(), observed.events.end(), "finish"), 1);
  for (const auto& announced : observed.announced) EXPECT_EQ(announced, kArchive.size());
}

TEST(DownloadUpdate, BytesThatDoNotMatchTheSignatureAreNotReturned) {
  LoopbackServer store;
  std::string tampered = kArchive;
  // Flipping one bit keeps the length the same, so only the signature check can refuse the body.
  tampered[10] ^= 1;
  store.serve("/2.0.0.tar.gz", test::body_response(tampered));
  Observed observed;
  auto bytes = download_update(offer_for(store.url("/2.0.0.tar.gz")), observed.on_chunk(), observed.on_finish());
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message, "The signature verification failed");
  // The whole body arrived and was reported before the verification refused it.
  EXPECT_EQ(observed.total(), tampered.size());
  // finish marks the end of the transfer, whatever verification decides afterwards.
  EXPECT_EQ(observed.events.back(), "finish");
}

TEST(DownloadUpdate, ANonSuccessStatusIsTheStatusError) {
  LoopbackServer store;
  store.serve("/missing.tar.gz", test::body_response("no such release", 404));
  Observed observed;
  auto bytes = download_update(offer_for(store.url("/missing.tar.gz")), observed.on_chunk(), observed.on_finish());
  ASSERT_FALSE(bytes);
  // The server sends the reason phrase "Scripted", so "Not Found" here comes from the status code
  // alone; the body of an error response is never reported.
  EXPECT_EQ(bytes.error().message, "`Download request failed with status: 404 Not Found`");
  EXPECT_TRUE(observed.events.empty());
}

TEST(DownloadUpdate, NamesTheStatusByItsStandardPhrase) {
  EXPECT_EQ(download_status_error(404), "`Download request failed with status: 404 Not Found`");
  EXPECT_EQ(download_status_error(500), "`Download request failed with status: 500 Internal Server Error`");
  EXPECT_EQ(download_status_error(304), "`Download request failed with status: 304 Not Modified`");
  // 599 has no standard phrase, so the message ends with the bare number.
  EXPECT_EQ(download_status_error(599), "`Download request failed with status: 599`");
}

TEST(DownloadUpdate, SendsTheOfferHeadersAndAsksForBytes) {
  LoopbackServer store;
  store.serve("/a.tar.gz", test::body_response(kArchive));
  UpdateOffer offer = offer_for(store.url("/a.tar.gz"));
  // A repeated header name tests that both values are sent, not just one.
  offer.headers = {{"Authorization", "Bearer t"}, {"X-Repeated", "1"}, {"X-Repeated", "2"}};
  ASSERT_TRUE(download_update(offer, nullptr, nullptr));

  offer.headers = {{"Accept", "application/gzip"}};
  ASSERT_TRUE(download_update(offer, nullptr, nullptr));

  const auto requests = store.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Without an Accept header in the offer, the download asks for application/octet-stream.
  EXPECT_EQ(requests[0].header("Accept"), "application/octet-stream");
  EXPECT_EQ(requests[0].header("User-Agent"), "shell-plugin-updater/2.10.1");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer t");
  // header() returns a single value for a name, so repeated headers are collected from the full
  // list to check both values are present and in order.
  std::vector<std::string> repeated;
  for (const HttpHeader& header : requests[0].headers) {
    if (header.name == "X-Repeated") repeated.push_back(header.value);
  }
  EXPECT_EQ(repeated, (std::vector<std::string>{"1", "2"}));
  // With its own Accept in the offer, the last Accept the server saw is the offer's value.
  EXPECT_EQ(requests[1].header("Accept"), "application/gzip");
}

// Chunked framing with a pause between pieces makes each piece arrive on its own, so there is one
// chunk callback per piece and no announced length.
TEST(DownloadUpdate, PiecesAreReportedAsTheyArrive) {
  LoopbackServer store;
  ScriptedResponse pieces;
  pieces.pieces = {kArchive.substr(0, 1000), kArchive.substr(1000, 1000), kArchive.substr(2000)};
  pieces.framing = Framing::Chunked;
  pieces.delay_between_pieces = std::chrono::milliseconds(150);
  store.serve("/a.tar.gz", pieces);
  Observed observed;
  auto bytes = download_update(offer_for(store.url("/a.tar.gz")), observed.on_chunk(), observed.on_finish());
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(observed.events, (std::vector<std::string>{"chunk", "chunk", "chunk", "finish"}));
  EXPECT_EQ(observed.chunk_lengths, (std::vector<size_t>{1000, 1000, kArchive.size() - 2000}));
  for (const auto& announced : observed.announced) EXPECT_EQ(announced, std::nullopt);
}

struct LengthCase {
  const char* name;
  // The text of the Content-Length header; when present it replaces the one the server would
  // compute.
  std::optional<std::string> content_length;  // nullopt: no header
  Framing framing;
  // What every chunk callback is expected to receive as the announced length.
  std::optional<uint64_t> announced;
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }

class AnnouncedLengthOnTheWire : public testing::TestWithParam<LengthCase> {};

// Every case uses a framing that still delimits the body, so the whole archive arrives even when
// the announced length is unusable.
TEST_P(AnnouncedLengthOnTheWire, IsReportedAndTheBodyStillArrivesWhole) {
  const LengthCase& c = GetParam();
  LoopbackServer store;
  ScriptedResponse response = test::body_response(kArchive);
  response.framing = c.framing;
  if (c.content_length) response.headers = {{"Content-Length", *c.content_length}};
  store.serve("/a.tar.gz", response);
  Observed observed;
  auto bytes = download_update(offer_for(store.url("/a.tar.gz")), observed.on_chunk(), observed.on_finish());
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(bytes->size(), kArchive.size());
  ASSERT_FALSE(observed.announced.empty());
  for (const auto& announced : observed.announced) EXPECT_EQ(announced, c.announced);
}

// The archive's size in decimal, as a Content-Length value.
const std::string kArchiveLength = std::to_string(kArchive.size());

// "plus_sign" shows that a leading '+' is read as the plain number; "out_of_range" shows that a
// length too big for uint64 is reported as unknown while the closing connection still ends the
// body. The last argument names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnnouncedLengthOnTheWire,
    testing::Values(LengthCase{"exact", kArchiveLength, Framing::ContentLength, kArchive.size()},
                    LengthCase{"plus_sign", "+" + kArchiveLength, Framing::ContentLength, kArchive.size()},
                    LengthCase{"absent_chunked", std::nullopt, Framing::Chunked, std::nullopt},
                    LengthCase{"absent_until_close", std::nullopt, Framing::CloseDelimited, std::nullopt},
                    LengthCase{"out_of_range", "99999999999999999999999", Framing::CloseDelimited, std::nullopt}),
    [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

TEST(DownloadUpdate, AMalformedLengthIsRefusedByTheHttpLayer) {
  // The length frames the body on the wire; guessing where a body with a garbled length
  // ends could hand over the wrong bytes, so such a response is an error.
  LoopbackServer store;
  ScriptedResponse response = test::body_response(kArchive);
  response.framing = Framing::CloseDelimited;
  // Unlike an out-of-range number, "abc" is refused by the HTTP layer itself, so the error comes
  // wrapped as "request to <url> failed: ..." and no callback runs.
  response.headers = {{"Content-Length", "abc"}};
  store.serve("/a.tar.gz", response);
  Observed observed;
  auto bytes = download_update(offer_for(store.url("/a.tar.gz")), observed.on_chunk(), observed.on_finish());
  ASSERT_FALSE(bytes);
  EXPECT_TRUE(bytes.error().message.starts_with("request to " + store.url("/a.tar.gz") + " failed: "))
      << bytes.error().message;
  EXPECT_TRUE(observed.events.empty());
}

// Only ASCII digits with at most one leading '+' and a value that fits in uint64 give a length.
// For example "007" gives 7, while "18446744073709551616", one past the maximum, gives nullopt.
TEST(AnnouncedLength, ReadsDigitsWithAnOptionalPlus) {
  const std::pair<std::optional<std::string>, std::optional<uint64_t>> cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"0", 0},
      {"12", 12},
      {"+12", 12},
      {"007", 7},
      {"++12", std::nullopt},
      {"+", std::nullopt},
      {"-12", std::nullopt},
      {"12 ", std::nullopt},
      {"1.5", std::nullopt},
      {"0x10", std::nullopt},
      {"abc", std::nullopt},
      {"18446744073709551615", std::numeric_limits<uint64_t>::max()},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& [header, expected] : cases) {
    // A view into the case's own string, which outlives the call.
    const std::optional<std::string_view> view = header ? std::optional<std::string_view>(*header) : std::nullopt;
    EXPECT_EQ(announced_length(view), expected) << header.value_or("(absent)");
  }
}

TEST(DownloadUpdate, ABrokenBodyIsAnError) {
  LoopbackServer store;
  ScriptedResponse cut = test::body_response(kArchive);
  // Content-Length still announces the whole archive, but the connection closes after 100 bytes,
  // so the body is short and finish must not run.
  cut.cut_after_bytes = 100;
  store.serve("/a.tar.gz", cut);
  Observed observed;
  auto bytes = download_update(offer_for(store.url("/a.tar.gz")), observed.on_chunk(), observed.on_finish());
  ASSERT_FALSE(bytes);
  EXPECT_TRUE(bytes.error().message.starts_with("request to ")) << bytes.error().message;
  EXPECT_EQ(std::count(observed.events.begin(), observed.events.end(), "finish"), 0);
}

TEST(DownloadUpdate, UsesTheClientOptionsOfTheOffer) {
  const auto& files = test::test_certificates();
  // The server presents the test certificate chain, which the offer's default client options
  // refuse.
  LoopbackServer store(test::TlsFiles{files.server_chain.string(), files.server_key.string()});
  store.serve("/a.tar.gz", test::body_response(kArchive));
  UpdateOffer offer = offer_for(store.url("/a.tar.gz"));

  auto refused = download_update(offer, nullptr, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("certificate"), std::string::npos) << refused.error().message;

  // The same offer, now allowed to skip certificate checks, gets the archive.
  offer.client.accept_invalid_certs = true;
  auto accepted = download_update(offer, nullptr, nullptr);
  ASSERT_TRUE(accepted) << accepted.error().message;
  EXPECT_EQ(*accepted, bytes_of(kArchive));
}

TEST(DownloadUpdate, OnlyHttpAndHttpsAreFetched) {
  // A manifest names the archive's URL; it must not be able to make the client read a file.
  const auto directory = test::scratch_directory();
  test::write_file(directory / "archive.tar.gz", kArchive);
  // The file exists and holds the archive, so only the scheme rule can stop the read.
  UpdateOffer offer = offer_for("file://" + (directory / "archive.tar.gz").string());
  Observed observed;
  auto bytes = download_update(offer, observed.on_chunk(), observed.on_finish());
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().message.find("not supported"), std::string::npos) << bytes.error().message;
  EXPECT_TRUE(observed.events.empty());

  LoopbackServer store;
  ScriptedResponse moved = test::body_response("moved", 302);
  // A redirect to the same file URL is refused too, so the scheme rule also covers redirect
  // targets.
  moved.headers = {{"Location", offer.download_url.href()}};
  store.serve("/a.tar.gz", moved);
  auto redirected = download_update(offer_for(store.url("/a.tar.gz")), observed.on_chunk(), observed.on_finish());
  ASSERT_FALSE(redirected);
  EXPECT_NE(redirected.error().message.find("not supported"), std::string::npos) << redirected.error().message;
  // observed is shared by both attempts and still holds no event.
  EXPECT_TRUE(observed.events.empty());
}

TEST(DownloadUpdate, TheTimeOutOfTheOfferEndsASlowDownload) {
  LoopbackServer store;
  ScriptedResponse slow;
  slow.pieces = {kArchive.substr(0, 100), kArchive.substr(100)};
  // The pause outlasts the time-out; the server's destructor ends the pause, so the test need not
  // wait for it.
  slow.delay_between_pieces = std::chrono::seconds(10);
  store.serve("/a.tar.gz", slow);
  UpdateOffer offer = offer_for(store.url("/a.tar.gz"));
  offer.client.timeout = std::chrono::milliseconds(400);
  Observed observed;
  auto bytes = download_update(offer, observed.on_chunk(), observed.on_finish());
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().message.find("timed out"), std::string::npos) << bytes.error().message;
  // Only the first piece, 100 bytes, arrived before the 400 ms time-out, and no finish follows.
  EXPECT_EQ(observed.total(), 100u);
  EXPECT_EQ(std::count(observed.events.begin(), observed.events.end(), "finish"), 0);
}

}  // namespace
}  // namespace lomis
