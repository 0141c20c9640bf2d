/*
 * Checks the string form of the IPC path: parse_ipc_message turns the page's message text and
 * frame URL into an InvokeRequest, and the script builders produce JavaScript that either logs a
 * console error or hands an answer to runCallback in the page. Parse failures are compared by
 * exact message, each naming the first field that was missing or had the wrong type. The script
 * tests run the generated code with page_after and compare what the page recorded, so they check
 * the quoting as the page sees it, not only the generated text.
 */
#include "bridge/ipc_message.h"

#include <gtest/gtest.h>

#include <string>

#include "node_script.h"

namespace lomis {
namespace {

using node_script::page_after;

// The frame URL passed to every parse; it becomes the request's origin_url unchanged.
const std::string kFrame = "https://app.example.com/notes/1";

// callback is the largest unsigned 32-bit value and error is zero, the two ends of the accepted
// range; the header list must keep the order it was sent in, with X-B before X-A.
TEST(IpcMessageParse, ReadsEveryField) {
  const std::string text = R"({
    "cmd": "plugin:event|listen", "callback": 4294967295, "error": 0,
    "payload": {"event": "saved", "handler": 7},
    "options": {"headers": {"X-B": "2", "X-A": "1"}, "customProtocolIpcBlocked": true},
    "__SHELL_INVOKE_KEY__": "key"})";
  Result<InvokeRequest> request = parse_ipc_message(text, kFrame);
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->cmd, "plugin:event|listen");
  EXPECT_EQ(request->callback, 4294967295u);
  EXPECT_EQ(request->error, 0u);
  EXPECT_EQ(request->origin_url, kFrame);
  EXPECT_EQ(std::get<OrderedJson>(request->body), OrderedJson::parse(R"({"event": "saved", "handler": 7})"));
  EXPECT_EQ(request->headers, (platform::HeaderList{{"X-B", "2"}, {"X-A", "1"}}));
  EXPECT_EQ(request->invoke_key, "key");
}

// options may be absent, null, or hold null headers; each gives empty headers, and a missing
// payload gives an empty object as the body.
TEST(IpcMessageParse, OptionalPartsMayBeAbsentOrNull) {
  const char* texts[] = {
      R"({"cmd":"c","callback":1,"error":2,"__SHELL_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":1,"error":2,"options":null,"__SHELL_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":1,"error":2,"options":{"headers":null},"__SHELL_INVOKE_KEY__":"k"})",
  };
  for (const char* text : texts) {
    Result<InvokeRequest> request = parse_ipc_message(text, kFrame);
    ASSERT_TRUE(request) << text << ": " << request.error().message;
    EXPECT_TRUE(request->headers.empty()) << text;
    EXPECT_EQ(std::get<OrderedJson>(request->body), OrderedJson::object()) << text;
  }
}

// The payload is kept as whatever JSON value was sent; an array of numbers stays a JSON array and
// is not turned into a byte body.
TEST(IpcMessageParse, PayloadIsKeptAsSentEvenWhenNotAnObject) {
  Result<InvokeRequest> request =
      parse_ipc_message(R"({"cmd":"c","callback":1,"error":2,"payload":[1,2,255],"__SHELL_INVOKE_KEY__":"k"})", kFrame);
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(std::get<OrderedJson>(request->body), OrderedJson::parse("[1,2,255]"));
}

TEST(IpcMessageParse, WrongShapesAreNamed) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Ids must be integers from 0 to 4294967295, so -1, 4294967296, 1.5 and the string "1" are all
  // refused with the same text, and a null error is a wrong type rather than a missing field.
  const Case cases[] = {
      {R"([1])", "invalid IPC message: expected a JSON object"},
      {R"({"callback":1,"error":2,"__SHELL_INVOKE_KEY__":"k"})", "invalid IPC message: missing field `cmd`"},
      {R"({"cmd":5,"callback":1,"error":2,"__SHELL_INVOKE_KEY__":"k"})",
       "invalid IPC message: field `cmd` must be a string"},
      {R"({"cmd":"c","error":2,"__SHELL_INVOKE_KEY__":"k"})", "invalid IPC message: missing field `callback`"},
      {R"({"cmd":"c","callback":-1,"error":2,"__SHELL_INVOKE_KEY__":"k"})",
       "invalid IPC message: field `callback` must be an unsigned 32-bit integer"},
      {R"({"cmd":"c","callback":4294967296,"error":2,"__SHELL_INVOKE_KEY__":"k"})",
       "invalid IPC message: field `callback` must be an unsigned 32-bit integer"},
      {R"({"cmd":"c","callback":1.5,"error":2,"__SHELL_INVOKE_KEY__":"k"})",
       "invalid IPC message: field `callback` must be an unsigned 32-bit integer"},
      {R"({"cmd":"c","callback":"1","error":2,"__SHELL_INVOKE_KEY__":"k"})",
       "invalid IPC message: field `callback` must be an unsigned 32-bit integer"},
      {R"({"cmd":"c","callback":1,"__SHELL_INVOKE_KEY__":"k"})", "invalid IPC message: missing field `error`"},
      {R"({"cmd":"c","callback":1,"error":null,"__SHELL_INVOKE_KEY__":"k"})",
       "invalid IPC message: field `error` must be an unsigned 32-bit integer"},
      {R"({"cmd":"c","callback":1,"error":2,"options":"x","__SHELL_INVOKE_KEY__":"k"})",
       "invalid IPC message: field `options` must be an object"},
      {R"({"cmd":"c","callback":1,"error":2,"options":{"headers":["a"]},"__SHELL_INVOKE_KEY__":"k"})",
       "invalid IPC message: field `options.headers` must be an object"},
      {R"({"cmd":"c","callback":1,"error":2,"options":{"headers":{"X-N":1}},"__SHELL_INVOKE_KEY__":"k"})",
       "invalid IPC message: field `options.headers.X-N` must be a string"},
      {R"({"cmd":"c","callback":1,"error":2})", "invalid IPC message: missing field `__SHELL_INVOKE_KEY__`"},
      {R"({"cmd":"c","callback":1,"error":2,"__SHELL_INVOKE_KEY__":null})",
       "invalid IPC message: field `__SHELL_INVOKE_KEY__` must be a string"},
  };
  for (const Case& one : cases) {
    Result<InvokeRequest> request = parse_ipc_message(one.text, kFrame);
    ASSERT_FALSE(request) << one.text;
    EXPECT_EQ(request.error().message, one.error) << one.text;
  }
}

TEST(IpcMessageParse, SyntaxErrorsUseTheParsersText) {
  // An empty text, a cut-off object, an invalid UTF-8 byte and a number too large for a double all
  // fail in the JSON parser, and its own exception text is passed on.
  for (const char* text : {"", "{", "{\"cmd\":\"\xFF\"}", "[1e999]"}) {
    Result<InvokeRequest> request = parse_ipc_message(text, kFrame);
    ASSERT_FALSE(request) << text;
    EXPECT_TRUE(request.error().message.starts_with("[json.exception.")) << request.error().message;
  }
}

TEST(IpcMessageScript, ConsoleErrorShowsTheTextExactly) {
  // Quotes, a backslash, a newline, a line-separator sequence and a closing script tag must all
  // survive being embedded in the page script.
  const std::string text = "bad 'message' \"here\" \\ \n line \xE2\x80\xA8 sep </script>";
  Json page = page_after(console_error_script(text));
  EXPECT_EQ(page["consoleErrors"], Json::array({text}));
}

TEST(IpcMessageScript, ConsoleErrorReplacesBrokenUtf8) {
  // The invalid byte shows up in the console as the replacement character.
  Json page = page_after(console_error_script("a\xFF" "b"));
  EXPECT_EQ(page["consoleErrors"], Json::array({"a\xEF\xBF\xBD" "b"}));
}

// An array of `length` bytes of JSON text: ["xxx…"].
std::string json_array_of_length(size_t length) { return "[\"" + std::string(length - 4, 'x') + "\"]"; }

TEST(IpcMessageScript, LongObjectsAndArraysGoThroughJsonParse) {
  struct Case {
    std::string json;
    bool through_parse;
  };
  // The cutoff is 10240 bytes of JSON text: an array of exactly that length is written as a
  // literal, and one byte longer goes through JSON.parse. The 10248-byte object goes through
  // JSON.parse too, while a long string and null stay literals whatever their size.
  const Case cases[] = {
      {json_array_of_length(10240), false},
      {json_array_of_length(10241), true},
      {"{\"k\":\"" + std::string(10240, 'x') + "\"}", true},
      {"\"" + std::string(20000, 'x') + "\"", false},
      {"null", false},
  };
  for (const Case& one : cases) {
    const std::string script = run_callback_script(9, one.json);
    // These texts hold no quotes or backslashes, so the expected single-quoted argument is the
    // text unchanged.
    const std::string expected = one.through_parse ? "window.__SHELL_INTERNALS__.runCallback(9, JSON.parse('" +
                                                         one.json + "'))"
                                                   : "window.__SHELL_INTERNALS__.runCallback(9, " + one.json + ")";
    EXPECT_EQ(script, expected) << "length " << one.json.size();
  }
}

TEST(IpcMessageScript, RawTextWhenTheLiteralWouldBeTooLong) {
  const std::string json = json_array_of_length(20000);
  // The limit applies to the quoted literal, which is the text plus its two quotes; one byte under
  // that, the raw text is returned instead.
  EXPECT_EQ(embed_json_in_script(json, json.size() + 2), "JSON.parse('" + json + "')");
  EXPECT_EQ(embed_json_in_script(json, json.size() + 1), json);
  // Escapes count: each quote takes two bytes in the literal.
  const std::string quoted = "[\"" + std::string(20000, '\'') + "\"]";
  // With 20000 single quotes, the escaped literal is about 20000 bytes longer than the limit
  // allows, so the raw text comes back.
  EXPECT_EQ(embed_json_in_script(quoted, quoted.size() + 2), quoted);
}

TEST(IpcMessageScript, JsonParseEmbeddingRoundTripsEveryAwkwardCharacter) {
  // Each awkward class of character goes into one object, and the 11000-byte filler pushes it past
  // the cutoff so that the JSON.parse path is the one tested.
  OrderedJson value = OrderedJson::object();
  value["quotes"] = "it's \"quoted\" '' \\' \\\\";
  value["backslashes"] = "C:\\path\\to\\file \\n \\u2028";
  value["separators"] = "line\xE2\x80\xA8para\xE2\x80\xA9" "end";
  value["controls"] = "tab\tnew\nline\rret";
  value["unicode"] = "caf\xC3\xA9 \xF0\x9F\x98\x80";
  value["filler"] = std::string(11000, 'z');
  const std::string json = to_json_text(value);
  const std::string script = run_callback_script(41, json);
  // Guards that the quoted path, not the plain literal, is the one exercised.
  ASSERT_TRUE(script.find("JSON.parse('") != std::string::npos);

  Json page = page_after(script);
  ASSERT_EQ(page["calls"].size(), 1u) << page.dump();
  EXPECT_EQ(page["calls"][0][0], 41);
  // The page must parse back exactly the value that was sent, which holds only if every escape was
  // right.
  EXPECT_EQ(page["calls"][0][1], Json::parse(json));
}

TEST(IpcMessageScript, LineBreaksBetweenTokensSurviveTheLiteral) {
  // A command may answer with JSON text it formatted itself.
  const std::string json = "{\r\n  \"text\": \"" + std::string(11000, 'y') + "\\u2028'\",\n  \"n\": 1\n}";
  Json page = page_after(run_callback_script(3, json));
  ASSERT_EQ(page["calls"].size(), 1u) << page.dump();
  EXPECT_EQ(page["calls"][0][1], Json::parse(json));
}

TEST(IpcMessageScript, AnswersReachTheRightCallback) {
  struct Case {
    InvokeResponse response;
    int id;
    Json value;
  };
  // The script is given callback 100 and error 200, so successes must reach 100 and errors 200; a
  // byte answer arrives as an array of numbers, and an empty one as an empty array.
  const Case cases[] = {
      {InvokeResponse::ok(OrderedJson({{"label", "main"}})), 100, Json{{"label", "main"}}},
      {InvokeResponse::ok(OrderedJson()), 100, Json()},
      {InvokeResponse::ok_bytes({0, 7, 255}), 100, Json::array({0, 7, 255})},
      {InvokeResponse::ok_bytes({}), 100, Json::array()},
      {InvokeResponse::error_text("Command nope not found"), 200, Json("Command nope not found")},
  };
  for (const Case& one : cases) {
    Json page = page_after(ipc_message_answer_script(100, 200, one.response));
    ASSERT_EQ(page["calls"].size(), 1u) << page.dump();
    EXPECT_EQ(page["calls"][0][0], one.id);
    EXPECT_EQ(page["calls"][0][1], one.value);
  }
}

TEST(IpcMessageScript, LargeBytesAnswerArrivesWhole) {
  Bytes bytes(5000);
  // i * 7 truncated to eight bits runs through all 256 byte values, and 5000 bytes written as a
  // number array is long enough to take the JSON.parse path.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  const std::string script = ipc_message_answer_script(1, 2, InvokeResponse::ok_bytes(bytes));
  EXPECT_NE(script.find("JSON.parse('"), std::string::npos);
  Json page = page_after(script);
  ASSERT_EQ(page["calls"].size(), 1u);
  EXPECT_EQ(page["calls"][0][1], Json(bytes));
}

}  // namespace
}  // namespace lomis
