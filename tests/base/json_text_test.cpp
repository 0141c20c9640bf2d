/*
 * Holds parse_json_text and to_json_text to nlohmann's own parse and dump. The reader must give
 * the same value, with the same number kinds and bit patterns, or the same error message, and the
 * writer must produce the same bytes. identical does the strict comparison, nlohmann_outcome turns
 * nlohmann's exception into a failed Result, and expect_same_as_nlohmann combines the two. The
 * texts cover tricky cases, nesting up to and past kJsonTextMaxDepth, and a 16 MB string. Past
 * that depth the reader gives its own message, but broken texts still get nlohmann's error.
 */
#include "base/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace lomis {
namespace {

using error_handler_t = nlohmann::detail::error_handler_t;

// nlohmann's operator== calls 1 (unsigned) and 1 (signed) equal, and -0.0 and
// 0.0: the reader must match the kind and the bits, so compare those.
template <class J>
bool identical(const J& a, const J& b) {
  // type() separates number_integer from number_unsigned, so signed 1 and unsigned 1 differ here.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case nlohmann::json::value_t::number_float: {
      const double x = a.template get<double>();
      const double y = b.template get<double>();
      // Comparing the bits tells -0.0 from 0.0, and a NaN equals a NaN with the same bits, which
      // == would deny.
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case nlohmann::json::value_t::object: {
      // For OrderedJson, object_t keeps insertion order, so walking both objects in step also
      // checks key order. For Json the keys are sorted.
      const auto& left = a.template get_ref<const typename J::object_t&>();
      const auto& right = b.template get_ref<const typename J::object_t&>();
      if (left.size() != right.size()) return false;
      // The sizes are already equal, so advancing r together with l never runs past right's end.
      for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r) {
        if (l->first != r->first || !identical(l->second, r->second)) return false;
      }
      return true;
    }
    case nlohmann::json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!identical(a[i], b[i])) return false;
      }
      return true;
    }
    default:
      // The remaining kinds have matching types at this point, so nlohmann's == is exact for them.
      return a == b;
  }
}

Result<OrderedJson> nlohmann_outcome(std::string_view text) {
  try {
    return OrderedJson::parse(text);
  } catch (const nlohmann::json::exception& error) {
    // what() becomes the message, so error checks compare nlohmann's full wording, such as
    // "[json.exception.out_of_range.406] ...".
    return fail(error.what());
  }
}

void expect_same_as_nlohmann(std::string_view text) {
  const Result<OrderedJson> expected = nlohmann_outcome(text);
  const Result<OrderedJson> actual = parse_json_text(text);
  // If only one side succeeded, stop here, because the dereferences below would be invalid.
  ASSERT_EQ(actual.has_value(), expected.has_value()) << text;
  if (expected) {
    EXPECT_TRUE(identical(*actual, *expected)) << text << " read as " << to_json_text(*actual);
  } else {
    EXPECT_EQ(actual.error().message, expected.error().message) << text;
  }
}

TEST(JsonTextReader, MatchesNlohmannOnTrickyTexts) {
  // Many of these texts are invalid, and for those the check is that both parsers give the same
  // message. Strings containing '\0' are built with explicit lengths, because a plain literal
  // would end at the first NUL.
  const std::vector<std::string> texts = {
      // Shapes and whitespace.
      "{}", "[]", " { } ", "[ ]", "\t\r\n [1 ,\n2\t]\r\n", R"({"a":{"b":[{},[],""]}})", "\"\"", "true", "false",
      "null", " null ", R"([true,false,null])",
      // Key order and repeated keys: first place, last value.
      R"({"b":1,"a":2,"c":3})", R"({"a":1,"b":2,"a":3})", R"({"a":{"x":1},"a":[2]})", R"({"":0,"":1})",
      // Escapes, surrogate pairs and lone halves.
      R"("\"\\\/\b\f\n\r\t")", R"("\u0000")", R"("a\u0000b")", R"("\u00e9\u20AC\uFFFF")", R"("\ud83d\ude00")",
      R"("\uD834\uDD1E")", R"("\ud83d")", R"("\ude00")", R"("\udfff")", R"("\udbff\udfff")",
      R"("\ud83dx")", R"("\ud83d\u0041")", R"("\ud83d\ud83d")",
      R"("\u12")", R"("\u12G4")", R"("\x")", R"("\)", "\"\\u",
      // UTF-8: well-formed at every length and edge, then overlong, surrogate, too big, cut short.
      "\"\xC2\x80\xDF\xBF\"", "\"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\"", "\"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"",
      "\"\xC0\xAF\"", "\"\xC1\xBF\"", "\"\xE0\x9F\xBF\"", "\"\xED\xA0\x80\"", "\"\xF0\x8F\xBF\xBF\"",
      "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"", "\"\xFF\"", "\"\x80\"", "\"\xE2\x82\"", "\"\xE2\x82", "\"\xC3",
      "{\"k\xC3\":1}", "\xEF\xBB\xBF{\"bom\":1}", "\xEF\xBB{}",
      // Raw control characters and DEL.
      "\"a\x01z\"", "\"tab\there\"", "\"new\nline\"", "\"\x1F\"", "\"\x7F\"",
      // Numbers at the type edges and in every form.
      "0", "-0", "-0.0", "0.0", "1", "-1", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
      "-9223372036854775809", "18446744073709551615", "18446744073709551616", "123456789012345678901234567890",
      "1e400", "-1e400", "1e-400", "4.9406564584124654e-324", "2.2250738585072014e-308", "1.7976931348623157e308",
      "1.7976931348623159e308", "1E-5", "1e5", "1E+5", "1.5e-7", "0.1", "3.141592653589793238462643383279", "1e0",
      "-1.0e+10", "12345678901234567890e-10", "0.000000000000000000000000000001",
      "01", "-", "+1", "1.", ".5", "1e", "1e+", "-01", "0x10", "1.e5", "NaN", "Infinity", "-Infinity",
      "[1,-1,1.5,-0,1e2]",
      // Literals and trailing or missing parts.
      "tru", "nul", "True", "{\"a\":1} x", "[1] [2]", "[1,]", "{\"a\":1,}", "[1 2]", "{\"a\" 1}", "{a:1}", "{'a':1}",
      "[", "]", "{", "}", "", "   ", "\"abc", "[\"abc]", "{\"a\":}", "{1:2}", "//c\n1", std::string("[1]\0", 4),
      std::string("\"a\0b\"", 5),
  };
  for (const std::string& text : texts) expect_same_as_nlohmann(text);
}

TEST(JsonTextReader, KeepsNlohmannsKindsOfNumbers) {
  // "-0" stays a signed integer, 2^64 − 1 still fits as unsigned, and 2^64 becomes a float.
  EXPECT_TRUE(parse_json_text("-0")->is_number_integer());
  EXPECT_TRUE(parse_json_text("18446744073709551615")->is_number_unsigned());
  EXPECT_TRUE(parse_json_text("-9223372036854775808")->is_number_integer());
  EXPECT_TRUE(parse_json_text("18446744073709551616")->is_number_float());
  EXPECT_TRUE(std::signbit(parse_json_text("-0.0")->get<double>()));
  const Result<OrderedJson> repeated = parse_json_text(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(repeated);
  // The repeated "a" keeps its first position but takes its last value, 3.
  EXPECT_EQ(to_json_text(*repeated), R"({"a":3,"b":2})");
  const Result<OrderedJson> overflow = parse_json_text("[1e400]");
  ASSERT_FALSE(overflow);
  // 1e400 is beyond the range of double, so it fails with error 406 rather than turning into
  // infinity.
  EXPECT_EQ(overflow.error().message, "[json.exception.out_of_range.406] number overflow parsing '1e400'");
}

// Builds depth copies of open, then inner, then depth copies of close; for example, nested(3, "[",
// "1", "]") is "[[[1]]]", 7 characters. The reserve size is exactly that sum. An empty close
// yields a text that is never closed.
std::string nested(std::size_t depth, std::string_view open, std::string_view inner, std::string_view close) {
  std::string text;
  text.reserve(depth * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JsonTextReader, DeepNestingUpToTheLimitMatchesNlohmann) {
  // kJsonTextMaxDepth itself is included, so a value exactly at the limit must still read the same
  // as nlohmann. The object form adds a key at every level.
  for (const std::size_t depth : {std::size_t{100}, std::size_t{129}, std::size_t{500}, kJsonTextMaxDepth}) {
    expect_same_as_nlohmann(nested(depth, "[", "1", "]"));
    expect_same_as_nlohmann(nested(depth, "{\"k\":", "\"v\"", "}"));
    expect_same_as_nlohmann(nested(depth, "[", "1", ""));  // never closed
  }
}

TEST(JsonTextReader, RefusesDeeperValuesAndKeepsNlohmannsErrorsForDeepBrokenTexts) {
  // One level past the limit fails with the reader's own message, which names 1000 levels.
  const Result<OrderedJson> deep = parse_json_text(nested(kJsonTextMaxDepth + 1, "[", "", "]"));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "JSON text is nested deeper than 1000 levels");

  // A million well-formed levels get the same depth message, however far past the limit the text
  // goes.
  const Result<OrderedJson> million = parse_json_text(nested(1000000, "[", "", "]"));
  ASSERT_FALSE(million);
  EXPECT_EQ(million.error().message, "JSON text is nested deeper than 1000 levels");

  // Broken texts keep nlohmann's own error, even when they are far too deep.
  const std::string opened(1000000, '[');
  // A million '[' with no closer are broken, so the expected message is whatever nlohmann reports
  // for them.
  const Result<OrderedJson> unclosed = parse_json_text(opened);
  ASSERT_FALSE(unclosed);
  EXPECT_EQ(unclosed.error().message, nlohmann_outcome(opened).error().message);
  // 5000 levels are over the limit, but the leaf "tru" is invalid, so nlohmann's literal error
  // must win over the depth message.
  const std::string bad_leaf = nested(5000, "[", "tru", "]");
  EXPECT_EQ(parse_json_text(bad_leaf).error().message, nlohmann_outcome(bad_leaf).error().message);
}

template <class J>
void expect_same_as_dump(const J& value) {
  // The arguments mean: compact output, no ASCII escaping, and invalid UTF-8 replaced with U+FFFD
  // instead of thrown. to_json_text must match byte for byte. The failure message pretty-prints
  // with ensure_ascii so that odd bytes show as escapes.
  EXPECT_EQ(to_json_text(value), value.dump(-1, ' ', false, error_handler_t::replace)) << value.dump(2, ' ', true, error_handler_t::replace);
}

template <class J>
std::vector<J> writer_cases() {
  std::string every_control;
  // Bytes 0x00 to 0x1F, every one of which must be escaped in the output.
  for (int c = 0; c < 0x20; ++c) every_control.push_back(static_cast<char>(c));
  const std::vector<std::string> strings = {
      "", "plain", "quote \" and backslash \\ and slash /", every_control, "\x7F", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
      std::string("nul\0inside", 10),
      // Not well-formed UTF-8: nlohmann replaces these with U+FFFD by its own rules.
      "\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82z", "\xF4\x90\x80\x80", "ok\x80\x80ok\n",
  };
  std::vector<J> values;
  for (const std::string& text : strings) {
    values.push_back(J(text));
    // Each string is used both as a value and as the key of a one-member object, covering key
    // escaping as well.
    values.push_back(J::object({{text, text}}));
  }
  // NaN and the infinities have no JSON form; dump writes them as null, and the writer must do the
  // same.
  const std::vector<double> doubles = {0.0,  -0.0, 0.1, 1.0, -1.5, 1e300, 1e-300, 5e-324, 1.7976931348623157e308, 123456789.125,
                                       std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity()};
  for (const double number : doubles) values.push_back(J(number));
  values.push_back(J(std::numeric_limits<std::int64_t>::min()));
  values.push_back(J(std::numeric_limits<std::int64_t>::max()));
  values.push_back(J(std::numeric_limits<std::uint64_t>::max()));
  values.push_back(J(0));
  values.push_back(J(-7));
  values.push_back(J(nullptr));
  values.push_back(J::object());
  values.push_back(J::array());
  // Binary and discarded values are kinds that JSON text cannot express; the writer must still
  // produce exactly what dump produces for them.
  values.push_back(J::binary({1, 2, 3}));
  values.push_back(J::parse(R"({"z":[1,2.5,"x",{"y":null,"a":[[],{}]}],"b":true,"a":false})"));
  values.push_back(J(nlohmann::json::value_t::discarded));
  return values;
}

TEST(JsonTextWriter, MatchesNlohmannsDumpByteForByte) {
  // Both types are run because their object_t differ: Json sorts the parsed object's keys, and
  // OrderedJson keeps "z", "b", "a".
  for (const Json& value : writer_cases<Json>()) expect_same_as_dump(value);
  for (const OrderedJson& value : writer_cases<OrderedJson>()) expect_same_as_dump(value);
}

TEST(JsonTextWriter, RoundTripsWhatTheReaderReads) {
  const std::string text = R"({"b":[1,-2,3.25,"\u00e9\n",{"c":null}],"a":{"":true}})";
  const Result<OrderedJson> value = parse_json_text(text);
  ASSERT_TRUE(value);
  EXPECT_EQ(to_json_text(*value), R"({"b":[1,-2,3.25,"é\n",{"c":null}],"a":{"":true}})");
}

// The bridge's payloads: one 16 MB string, mostly plain, with escapes and
// multi-byte characters scattered through it.
TEST(JsonTextLarge, SixteenMegabyteStringMatchesNlohmannBothWays) {
  std::string body;
  // 16u << 20 is 16 × 1,048,576 = 16,777,216 bytes. The loop appends whole sentences, so the body
  // ends at that size or a little past it.
  body.reserve(16u << 20);
  while (body.size() < (16u << 20)) body += "Lorem ipsum dolor sit amet, \\\"quoted\\\" caf\xC3\xA9\\n\\u20AC \xF0\x9F\x98\x80 end. ";
  const std::string text = "{\"payload\":\"" + body + "\",\"n\":[1,2.5]}";
  const Result<OrderedJson> expected = nlohmann_outcome(text);
  ASSERT_TRUE(expected);
  const Result<OrderedJson> actual = parse_json_text(text);
  ASSERT_TRUE(actual);
  EXPECT_TRUE(identical(*actual, *expected));
  EXPECT_EQ(to_json_text(*actual), expected->dump(-1, ' ', false, error_handler_t::replace));

  // A bad byte at the very end falls back and still gives nlohmann's error.
  std::string broken = text;
  // The text ends with the 14 characters ","n":[1,2.5]}, so 20 from the end is 6 bytes before the
  // payload's closing quote, inside the string, where a raw 0x01 is not allowed.
  broken[broken.size() - 20] = '\x01';
  ASSERT_FALSE(parse_json_text(broken));
  EXPECT_EQ(parse_json_text(broken).error().message, nlohmann_outcome(broken).error().message);
}

}  // namespace
}  // namespace lomis
