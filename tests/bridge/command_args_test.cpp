/*
 * Checks CommandArgs, which reads typed values by key from a command's invoke body (a JSON value
 * or raw bytes) and reports each failure as a Result error. Each error message wraps a cause in a
 * frame that names the key and the command. Most tests share one JSON body, read it through the
 * typed getters and compare exact error texts, so any change to the frame or to a type description
 * breaks these expectations. The optional getters succeed with an empty optional when a key is
 * absent or null. A bytes body fails every read.
 */
#include "bridge/command_args.h"

#include <gtest/gtest.h>

#include <string>

namespace lomis {
namespace {

// One key per JSON kind and numeric edge: "whole" is written 5.0 and so stays floating point,
// "huge" is 2^32 (one past the u32 maximum), "big" is the u64 maximum and "min" is the i32
// minimum. "quote" holds escaped quotes to show how strings are quoted inside messages.
const InvokeBody kArgs = OrderedJson::parse(R"({
  "label": "main", "count": 5, "ratio": 1.5, "whole": 5.0, "flag": true, "nothing": null,
  "list": [1], "map": {"a": 1}, "negative": -1, "huge": 4294967296, "quote": "say \"hi\"",
  "big": 18446744073709551615, "min": -2147483648
})");

// Turns a Result into its error message, or into a fixed text when it holds a value, so successes
// and failures both compare as strings.
std::string error_of(const auto& result) { return result ? std::string("(no error)") : result.error().message; }

TEST(CommandArgs, ReadsValuesOfTheRightType) {
  CommandArgs args("plugin:window|set_title", kArgs);
  EXPECT_EQ(args.string("label"), "main");
  EXPECT_EQ(args.number("count"), 5.0);
  EXPECT_EQ(args.number("ratio"), 1.5);
  EXPECT_EQ(args.boolean("flag"), true);
  // "count" reads as u32 because the JSON stores it as an integer; "whole" (5.0) is refused below
  // even though its value is integral.
  EXPECT_EQ(args.u32("count"), 5u);
  EXPECT_EQ(args.i32("negative"), -1);
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int before it is
  // negated.
  EXPECT_EQ(args.i32("min"), -2147483647 - 1);
  EXPECT_EQ(args.u64("huge"), 4294967296u);
  EXPECT_EQ(args.u64("big"), 18446744073709551615u);
  EXPECT_EQ(args.optional_string("label").value(), std::optional<std::string>("main"));
  EXPECT_EQ(args.optional_boolean("flag").value(), std::optional<bool>(true));
  EXPECT_EQ(args.optional_u32("count").value(), std::optional<uint32_t>(5));
  // required yields a pointer to the raw JSON value for callers that decode it themselves, so it
  // is dereferenced twice: once for the Result and once for the pointer.
  Result<const OrderedJson*> raw = args.required("map");
  ASSERT_TRUE(raw);
  EXPECT_EQ(**raw, OrderedJson({{"a", 1}}));
}

TEST(CommandArgs, ANonNegativeNumberHeldAsSignedReadsAsUnsigned) {
  // The body is built with int64_t so the JSON holds a signed integer. The unsigned getters must
  // accept the non-negative one, and reject the negative one as an "invalid value" rather than an
  // "invalid type".
  const InvokeBody body = OrderedJson{{"rid", static_cast<int64_t>(7)}, {"below", static_cast<int64_t>(-7)}};
  CommandArgs args("rgba", body);
  EXPECT_EQ(args.u32("rid"), 7u);
  EXPECT_EQ(error_of(args.u32("below")), "invalid args `below` for command `rgba`: invalid value: integer `-7`, expected u32");
}

TEST(CommandArgs, OptionalMeansAbsentOrNull) {
  CommandArgs args("cmd", kArgs);
  // "absent" is not in kArgs and "nothing" is null; both must read as an empty optional, and
  // optional() must give nullptr, never an error.
  for (const char* key : {"absent", "nothing"}) {
    EXPECT_EQ(args.optional_string(key).value(), std::optional<std::string>()) << key;
    EXPECT_EQ(args.optional_boolean(key).value(), std::optional<bool>()) << key;
    EXPECT_EQ(args.optional_u32(key).value(), std::optional<uint32_t>()) << key;
    EXPECT_EQ(args.optional(key), nullptr) << key;
  }
}

TEST(CommandArgs, FailuresCarryThePagesText) {
  CommandArgs args("plugin:window|set_title", kArgs);
  const std::string prefix = "invalid args `";
  struct Case {
    std::string error;
    std::string expected;
  };
  // Every message is "invalid args `key` for command `name`: " followed by the cause. A missing
  // key names the command again inside the cause. A wrong JSON kind says "invalid type" and
  // describes the value found, while an integer outside the target's range says "invalid value".
  const Case cases[] = {
      {error_of(args.string("title")),
       "invalid args `title` for command `plugin:window|set_title`: command plugin:window|set_title missing required "
       "key title"},
      {error_of(args.required("title")),
       "invalid args `title` for command `plugin:window|set_title`: command plugin:window|set_title missing required "
       "key title"},
      {error_of(args.string("count")),
       "invalid args `count` for command `plugin:window|set_title`: invalid type: integer `5`, expected a string"},
      {error_of(args.number("quote")),
       "invalid args `quote` for command `plugin:window|set_title`: invalid type: string \"say \\\"hi\\\"\", expected "
       "a number"},
      {error_of(args.number("label")),
       "invalid args `label` for command `plugin:window|set_title`: invalid type: string \"main\", expected a number"},
      {error_of(args.boolean("nothing")),
       "invalid args `nothing` for command `plugin:window|set_title`: invalid type: null, expected a boolean"},
      {error_of(args.u32("ratio")),
       "invalid args `ratio` for command `plugin:window|set_title`: invalid type: floating point `1.5`, expected u32"},
      {error_of(args.u32("whole")),
       "invalid args `whole` for command `plugin:window|set_title`: invalid type: floating point `5.0`, expected u32"},
      {error_of(args.u32("negative")),
       "invalid args `negative` for command `plugin:window|set_title`: invalid value: integer `-1`, expected u32"},
      {error_of(args.u32("huge")),
       "invalid args `huge` for command `plugin:window|set_title`: invalid value: integer `4294967296`, expected u32"},
      {error_of(args.i32("huge")),
       "invalid args `huge` for command `plugin:window|set_title`: invalid value: integer `4294967296`, expected i32"},
      {error_of(args.u64("negative")),
       "invalid args `negative` for command `plugin:window|set_title`: invalid value: integer `-1`, expected u64"},
      {error_of(args.u32("list")),
       "invalid args `list` for command `plugin:window|set_title`: invalid type: sequence, expected u32"},
      {error_of(args.optional_string("map")),
       "invalid args `map` for command `plugin:window|set_title`: invalid type: map, expected a string"},
      {error_of(args.optional_boolean("label")),
       "invalid args `label` for command `plugin:window|set_title`: invalid type: string \"main\", expected a "
       "boolean"},
      {error_of(args.optional_u32("flag")),
       "invalid args `flag` for command `plugin:window|set_title`: invalid type: boolean `true`, expected u32"},
  };
  for (const Case& one : cases) EXPECT_EQ(one.error, one.expected);
}

TEST(CommandArgs, BytesBodyHasNoKeys) {
  // A bytes body has no keys at all, so even the optional reads fail here, unlike with a JSON body
  // that is not an object.
  const InvokeBody bytes = Bytes{1, 2, 3};
  CommandArgs args("plugin:fs|write", bytes);
  const std::string expected =
      "invalid args `path` for command `plugin:fs|write`: command plugin:fs|write expected a value for key path but "
      "the IPC call used a bytes payload";
  EXPECT_EQ(error_of(args.string("path")), expected);
  EXPECT_EQ(error_of(args.optional_string("path")), expected);
  EXPECT_EQ(error_of(args.optional("path")), expected);
}

TEST(CommandArgs, NonObjectBodyHasEveryKeyMissing) {
  // An array, null or string body behaves like an object with no keys: required reads report the
  // key as missing, and optional reads succeed empty.
  for (const char* body : {"[1,2]", "null", "\"text\""}) {
    const InvokeBody json = OrderedJson::parse(body);
    CommandArgs args("set_window_title", json);
    EXPECT_EQ(error_of(args.string("title")),
              "invalid args `title` for command `set_window_title`: command set_window_title missing required key title")
        << body;
    EXPECT_EQ(args.optional_string("title").value(), std::optional<std::string>()) << body;
  }
}

TEST(CommandArgs, CallersOwnDecoderUsesTheSameFrame) {
  CommandArgs args("plugin:event|listen", kArgs);
  // invalid wraps a cause supplied by the caller in the standard frame, and invalid_type builds
  // only the cause text. A custom decoder can combine the two to match the built-in messages.
  EXPECT_EQ(args.invalid("target", "unknown event target kind").message,
            "invalid args `target` for command `plugin:event|listen`: unknown event target kind");
  EXPECT_EQ(CommandArgs::invalid_type(OrderedJson("x"), "a number"), "invalid type: string \"x\", expected a number");
}

}  // namespace
}  // namespace lomis
