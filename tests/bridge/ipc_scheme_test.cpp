/*
 * Checks the custom-scheme form of the IPC path. parse_ipc_scheme_request builds an InvokeRequest
 * from a platform SchemeRequest: the command comes from the percent-decoded URL path, the ids and
 * invoke key from headers, the origin from the Origin header, and the body is read as JSON or raw
 * bytes according to its content type. The other functions build the SchemeResponse sent back: an
 * early answer chosen by HTTP method, the answer to a finished call, and a plain-text failure,
 * each with CORS headers. valid_request is the baseline each test changes in one part, and the
 * header helpers edit its header list in place.
 */
#include "bridge/ipc_scheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace lomis {
namespace {

using platform::SchemeRequest;
using platform::SchemeResponse;

// Both conversions copy each char as one byte, with no encoding applied.
std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// What the page's transport sends for invoke("plugin:event|emit", {event: "saved"}).
SchemeRequest valid_request() {
  // The path is the command with `:` and `|` percent-encoded, and the invoke key holds punctuation
  // that must come through as is.
  return SchemeRequest{
      .webview_label = "main",
      .method = "POST",
      .url = "ipc://localhost/plugin%3Aevent%7Cemit",
      .headers = {{"Content-Type", "application/json"},
                  {"Shell-Invoke-Key", "k3y.Z85-value+0123/?"},
                  {"Origin", "https://app.example.com"},
                  {"Shell-Callback", "12"},
                  {"Shell-Error", "34"},
                  {"X-Extra", "kept"}},
      .body = bytes_of(R"({"event":"saved"})"),
  };
}

// Removes every header with exactly that name; the comparison is case-sensitive.
void remove_header(SchemeRequest& request, std::string_view name) {
  std::erase_if(request.headers, [&](const auto& header) { return header.first == name; });
}

void set_header(SchemeRequest& request, std::string_view name, std::string value) {
  // Removing first leaves one copy of the header, placed at the end of the list.
  remove_header(request, name);
  request.headers.emplace_back(std::string(name), std::move(value));
}

// Returns the first value under the exact name, or nullopt when there is none.
std::optional<std::string> header(const SchemeResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

TEST(IpcSchemeRequest, ReadsEveryPartOfAValidCall) {
  Result<InvokeRequest> request = parse_ipc_scheme_request(valid_request());
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->cmd, "plugin:event|emit");
  EXPECT_EQ(request->callback, 12u);
  EXPECT_EQ(request->error, 34u);
  // The Origin value comes back with a trailing slash added.
  EXPECT_EQ(request->origin_url, "https://app.example.com/");
  EXPECT_EQ(request->invoke_key, "k3y.Z85-value+0123/?");
  EXPECT_EQ(std::get<OrderedJson>(request->body), OrderedJson({{"event", "saved"}}));
  // Every request header is kept in its order, including ones the parser does not read, such as
  // X-Extra.
  EXPECT_EQ(request->headers, valid_request().headers);
}

TEST(IpcSchemeRequest, CommandIsThePathPercentDecoded) {
  struct Case {
    const char* url;
    const char* command;
  };
  // Percent escapes decode to raw bytes: a multi-byte escape yields a UTF-8 sequence, %2F gives a
  // slash kept inside the command, an escape that makes invalid UTF-8 becomes the replacement
  // character, and an empty path gives an empty command.
  const Case cases[] = {
      {"ipc://localhost/plugin%3Aevent%7Cemit", "plugin:event|emit"},
      {"ipc://localhost/set_window_title", "set_window_title"},
      {"ipc://localhost/plugin%3A__SHELL_CHANNEL__%7Cfetch", "plugin:__SHELL_CHANNEL__|fetch"},
      {"ipc://localhost/caf%C3%A9%20%2F%25", "caf\xC3\xA9 /%"},
      {"ipc://localhost/bad%FFbyte", "bad\xEF\xBF\xBD" "byte"},
      {"ipc://localhost/", ""},
  };
  for (const Case& one : cases) {
    SchemeRequest raw = valid_request();
    raw.url = one.url;
    Result<InvokeRequest> request = parse_ipc_scheme_request(raw);
    ASSERT_TRUE(request) << one.url << ": " << request.error().message;
    EXPECT_EQ(request->cmd, one.command) << one.url;
  }
}

TEST(IpcSchemeRequest, AnUnreadableUrlIsRefusedWithTheUrlParsersText) {
  SchemeRequest raw = valid_request();
  // Text with no scheme cannot be parsed as a URL at all.
  raw.url = "no scheme here";
  Result<InvokeRequest> request = parse_ipc_scheme_request(raw);
  ASSERT_FALSE(request);
  EXPECT_TRUE(request.error().message.starts_with("invalid URL: ")) << request.error().message;
}

// Each case breaks the valid request; the text is that of the first failed check, so a
// case that breaks two things names the earlier one.
TEST(IpcSchemeRequest, FailuresReportTheFirstFailedCheck) {
  struct Case {
    const char* what;
    std::function<void(SchemeRequest&)> change;
    std::string text;
  };
  const std::string key_text = "Shell invoke key header value must be a string";
  const std::string callback_number = "Shell callback header value must be a numeric string";
  const std::string error_number = "Shell error header value must be a numeric string";
  // The cases show the order of the checks: content-type syntax, invoke key, Origin, callback,
  // error, then the body. A present header holding a control byte, DEL or non-ASCII text fails as
  // "must be a string", and an id must be plain decimal digits within u32, so signs, blanks, an
  // empty value, fractions and hex are refused.
  const Case cases[] = {
      {"malformed content type", [](auto& r) { set_header(r, "Content-Type", "json"); }, "unknown content type"},
      {"malformed content type before missing key",
       [](auto& r) {
         set_header(r, "Content-Type", "application/json; charset");
         remove_header(r, "Shell-Invoke-Key");
       },
       "unknown content type"},
      {"no invoke key", [](auto& r) { remove_header(r, "Shell-Invoke-Key"); }, "missing Shell-Invoke-Key header"},
      {"no invoke key and no origin",
       [](auto& r) {
         remove_header(r, "Shell-Invoke-Key");
         remove_header(r, "Origin");
       },
       "missing Shell-Invoke-Key header"},
      {"control byte in key", [](auto& r) { set_header(r, "Shell-Invoke-Key", "ab\x01"); }, key_text},
      {"non-ASCII key", [](auto& r) { set_header(r, "Shell-Invoke-Key", "caf\xC3\xA9"); }, key_text},
      {"no origin", [](auto& r) { remove_header(r, "Origin"); }, "missing Origin header"},
      {"no origin and no callback",
       [](auto& r) {
         remove_header(r, "Origin");
         remove_header(r, "Shell-Callback");
       },
       "missing Origin header"},
      {"DEL in origin", [](auto& r) { set_header(r, "Origin", "https://a.b\x7F"); }, "Origin header value must be a string"},
      {"origin not a URL", [](auto& r) { set_header(r, "Origin", "app.example.com"); },
       "Origin header is not a valid URL"},
      {"origin with a bad port", [](auto& r) { set_header(r, "Origin", "https://a.b:99999"); },
       "Origin header is not a valid URL"},
      {"no callback", [](auto& r) { remove_header(r, "Shell-Callback"); }, "missing Shell-Callback header"},
      {"no callback and no error",
       [](auto& r) {
         remove_header(r, "Shell-Callback");
         remove_header(r, "Shell-Error");
       },
       "missing Shell-Callback header"},
      {"non-ASCII callback", [](auto& r) { set_header(r, "Shell-Callback", "\xC2\xB9"); },
       "Shell callback header value must be a string"},
      {"signed callback", [](auto& r) { set_header(r, "Shell-Callback", "+1"); }, callback_number},
      {"negative callback", [](auto& r) { set_header(r, "Shell-Callback", "-1"); }, callback_number},
      {"blank around callback", [](auto& r) { set_header(r, "Shell-Callback", " 1"); }, callback_number},
      {"empty callback", [](auto& r) { set_header(r, "Shell-Callback", ""); }, callback_number},
      {"callback past u32", [](auto& r) { set_header(r, "Shell-Callback", "4294967296"); }, callback_number},
      {"fractional callback", [](auto& r) { set_header(r, "Shell-Callback", "1.0"); }, callback_number},
      {"hex callback", [](auto& r) { set_header(r, "Shell-Callback", "0x10"); }, callback_number},
      {"bad callback before bad error",
       [](auto& r) {
         set_header(r, "Shell-Callback", "x");
         remove_header(r, "Shell-Error");
       },
       callback_number},
      {"no error", [](auto& r) { remove_header(r, "Shell-Error"); }, "missing Shell-Error header"},
      {"control byte in error", [](auto& r) { set_header(r, "Shell-Error", "1\n"); },
       "Shell error header value must be a string"},
      {"error past u32", [](auto& r) { set_header(r, "Shell-Error", "99999999999"); }, error_number},
      {"signed error", [](auto& r) { set_header(r, "Shell-Error", "+5"); }, error_number},
      {"bad error before bad body",
       [](auto& r) {
         set_header(r, "Shell-Error", "");
         r.body = bytes_of("{");
       },
       error_number},
      {"other content type", [](auto& r) { set_header(r, "Content-Type", "text/plain;charset=utf-8"); },
       "content type text/plain is not implemented"},
  };
  for (const Case& one : cases) {
    // Each case starts from a fresh valid request, so changes from earlier cases don't pile up.
    SchemeRequest raw = valid_request();
    one.change(raw);
    Result<InvokeRequest> request = parse_ipc_scheme_request(raw);
    ASSERT_FALSE(request) << one.what;
    EXPECT_EQ(request.error().message, one.text) << one.what;
  }
}

TEST(IpcSchemeRequest, MalformedJsonBodyIsAnsweredWithTheParsersText) {
  // Truncated JSON, a trailing comma, an invalid byte and an out-of-range number are all reported
  // with the JSON parser's exception text.
  for (const char* body : {"{\"event\":", "[1,]", "\"\xFF\"", "1e999"}) {
    SchemeRequest raw = valid_request();
    raw.body = bytes_of(body);
    Result<InvokeRequest> request = parse_ipc_scheme_request(raw);
    ASSERT_FALSE(request) << body;
    EXPECT_TRUE(request.error().message.starts_with("[json.exception.")) << request.error().message;
  }
}

TEST(IpcSchemeRequest, IdsAcceptEveryDecimalU32) {
  // Leading zeros are allowed, and both ends of the u32 range are accepted.
  for (const auto& [text, value] : {std::pair{"0", 0u}, {"4294967295", 4294967295u}, {"007", 7u}}) {
    SchemeRequest raw = valid_request();
    set_header(raw, "Shell-Callback", text);
    set_header(raw, "Shell-Error", text);
    Result<InvokeRequest> request = parse_ipc_scheme_request(raw);
    ASSERT_TRUE(request) << text << ": " << request.error().message;
    EXPECT_EQ(request->callback, value);
    EXPECT_EQ(request->error, value);
  }
}

TEST(IpcSchemeRequest, InvokeKeyMayHoldBlanksAndTabs) {
  SchemeRequest raw = valid_request();
  // Blanks and tabs inside the key pass the string check that refuses other control bytes.
  set_header(raw, "Shell-Invoke-Key", "a b\tc");
  Result<InvokeRequest> request = parse_ipc_scheme_request(raw);
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->invoke_key, "a b\tc");
}

TEST(IpcSchemeRequest, BodyFollowsTheContentType) {
  const OrderedJson parsed = {{"event", "saved"}};
  const Bytes raw_bytes = bytes_of(R"({"event":"saved"})");
  struct Case {
    std::optional<std::string> content_type;
    bool json;
  };
  // With no type, or a type other than JSON, the body stays raw bytes. The JSON media type matches
  // whatever its case and with blanks, a quoted charset or a bare `;` after it.
  const Case cases[] = {
      {std::nullopt, false},
      {"application/octet-stream", false},
      {"application/json", true},
      {"application/json; charset=utf-8", true},
      {"Application/JSON ;charset=\"utf-8\"", true},
      {"application/json;", true},
      // Not plain text: read as if no type had been declared.
      {"application/json; name=caf\xC3\xA9", false},
  };
  for (const Case& one : cases) {
    SchemeRequest raw = valid_request();
    remove_header(raw, "Content-Type");
    if (one.content_type) set_header(raw, "Content-Type", *one.content_type);
    Result<InvokeRequest> request = parse_ipc_scheme_request(raw);
    const std::string label = one.content_type.value_or("(absent)");
    ASSERT_TRUE(request) << label << ": " << request.error().message;
    if (one.json) {
      EXPECT_EQ(std::get<OrderedJson>(request->body), parsed) << label;
    } else {
      EXPECT_EQ(std::get<Bytes>(request->body), raw_bytes) << label;
    }
  }
}

// An empty body under the JSON type reads as the empty object rather than as a parse error.
TEST(IpcSchemeRequest, EmptyJsonBodyIsTheEmptyObject) {
  SchemeRequest raw = valid_request();
  raw.body.clear();
  Result<InvokeRequest> request = parse_ipc_scheme_request(raw);
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(std::get<OrderedJson>(request->body), OrderedJson::object());
}

// Without the JSON type, an empty body stays an empty byte list.
TEST(IpcSchemeRequest, EmptyBytesBodyStaysEmptyBytes) {
  SchemeRequest raw = valid_request();
  set_header(raw, "Content-Type", "application/octet-stream");
  raw.body.clear();
  Result<InvokeRequest> request = parse_ipc_scheme_request(raw);
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_TRUE(std::get<Bytes>(request->body).empty());
}

TEST(IpcSchemeRequest, HeaderNamesMatchWhateverTheirCase) {
  SchemeRequest raw = valid_request();
  // Every header name is lowercased and one is then upper-cased, yet all are still found, so
  // header lookup ignores case.
  for (auto& [name, value] : raw.headers) {
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
  }
  raw.headers[0].first = "CONTENT-TYPE";
  Result<InvokeRequest> request = parse_ipc_scheme_request(raw);
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->callback, 12u);
  EXPECT_EQ(request->error, 34u);
  EXPECT_EQ(std::get<OrderedJson>(request->body), OrderedJson({{"event", "saved"}}));
}

TEST(IpcSchemeMethod, OptionsIsAllowedAndOnlyPostGoesOn) {
  // nullopt means there is no early answer and the call goes on to be parsed; any other method
  // gets a finished response at once.
  EXPECT_FALSE(ipc_scheme_answer_by_method("POST"));

  std::optional<SchemeResponse> options = ipc_scheme_answer_by_method("OPTIONS");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->status, 200);
  EXPECT_TRUE(options->body.empty());
  EXPECT_EQ(header(*options, "Access-Control-Allow-Headers"), "*");

  // Methods match with case, so lowercase "post" is refused, as is an empty method.
  for (const char* method : {"GET", "PUT", "DELETE", "HEAD", "post", ""}) {
    std::optional<SchemeResponse> refused = ipc_scheme_answer_by_method(method);
    ASSERT_TRUE(refused) << method;
    EXPECT_EQ(refused->status, 405) << method;
    EXPECT_EQ(header(*refused, "Content-Type"), "text/plain") << method;
    EXPECT_EQ(text_of(refused->body), "only POST and OPTIONS are allowed") << method;
  }
}

TEST(IpcSchemeAnswer, CarriesTheOutcomeAndTheContentType) {
  struct Case {
    InvokeResponse response;
    const char* outcome;
    const char* content_type;
    std::vector<uint8_t> body;
  };
  // An ok answer is JSON unless it holds bytes, which go out unchanged as octet-stream; an error
  // is its text as a JSON string, still with status 200 and the outcome carried in Shell-Response.
  const Case cases[] = {
      {InvokeResponse::ok(OrderedJson({{"a", 1}})), "ok", "application/json", bytes_of(R"({"a":1})")},
      {InvokeResponse::ok(OrderedJson()), "ok", "application/json", bytes_of("null")},
      {InvokeResponse::ok_bytes({0, 255, 10}), "ok", "application/octet-stream", {0, 255, 10}},
      {InvokeResponse::error_text("Command x not found"), "error", "application/json",
       bytes_of(R"("Command x not found")")},
  };
  for (const Case& one : cases) {
    SchemeResponse answer = ipc_scheme_answer(one.response);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(header(answer, "Shell-Response"), one.outcome);
    EXPECT_EQ(header(answer, "Content-Type"), one.content_type);
    EXPECT_EQ(answer.body, one.body);
  }
}

TEST(IpcSchemeAnswer, FailureIsPlainText) {
  // A failure carries its own status and no Shell-Response header, unlike the answers to a
  // finished call.
  SchemeResponse answer = ipc_scheme_failure(500, "missing Shell-Callback header");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(header(answer, "Content-Type"), "text/plain");
  EXPECT_EQ(header(answer, "Shell-Response"), std::nullopt);
  EXPECT_EQ(text_of(answer.body), "missing Shell-Callback header");
}

TEST(IpcSchemeAnswer, EveryAnswerCarriesTheCorsHeaders) {
  // One response of each kind built in this file: the two method answers, the three call outcomes
  // and a failure.
  const std::pair<const char*, SchemeResponse> answers[] = {
      {"OPTIONS", *ipc_scheme_answer_by_method("OPTIONS")},
      {"GET", *ipc_scheme_answer_by_method("GET")},
      {"ok json", ipc_scheme_answer(InvokeResponse::ok(OrderedJson(1)))},
      {"ok bytes", ipc_scheme_answer(InvokeResponse::ok_bytes({1}))},
      {"error", ipc_scheme_answer(InvokeResponse::error_text("no"))},
      {"failure", ipc_scheme_failure(500, "failed to acquire webview reference")},
  };
  for (const auto& [what, answer] : answers) {
    EXPECT_EQ(header(answer, "Access-Control-Allow-Origin"), "*") << what;
    EXPECT_EQ(header(answer, "Access-Control-Expose-Headers"), "Shell-Response") << what;
  }
}

}  // namespace
}  // namespace lomis
