// The app, image and resources groups through the real call path.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bridge/bridge_state.h"
#include "bridge/image.h"
#include "group_call_fixture.h"

namespace lomis {
namespace {

using GroupTest = test_support::GroupCallTest;

// Sixteen bytes: 2 wide times 2 high times 4 bytes per pixel, exactly the length a 2x2 image
// needs, so the rgba call can hand it back byte for byte.
const Bytes kTwoByTwo = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 40};

// Each app command is called with an empty object and its answer is compared as JSON; bundle_type
// must come back as JSON null rather than as an error.
TEST_F(GroupTest, AppCommandsAnswerTheApplicationsIdentity) {
  struct Case {
    const char* command;
    OrderedJson answer;
  };
  const Case cases[] = {
      {"version", "0.0.3"},
      {"name", "LOMIS"},
      {"shell_version", "2.11.2"},
      {"identifier", "com.lomis.desktop"},
      {"bundle_type", nullptr},
      {"supports_multiple_windows", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value_of(call(std::string("plugin:app|") + c.command, OrderedJson::object())), c.answer) << c.command;
  }
}

// The listener commands pass the permission check and fail lookup, so their error names only the
// bare command; app_hide is stopped earlier by the ACL, whose text carries the full
// group-qualified name.
TEST_F(GroupTest, AppListenersPassThePermissionSetButAreNotServed) {
  for (const char* command : {"register_listener", "remove_listener"}) {
    EXPECT_EQ(error_of(call(std::string("plugin:app|") + command, OrderedJson::object())),
              std::string("Command ") + command + " not found");
  }
  EXPECT_EQ(error_of(call("plugin:app|app_hide", OrderedJson::object())), "Command plugin:app|app_hide not allowed by ACL");
}

TEST_F(GroupTest, AnImageKeepsItsPixelsUntilClosed) {
  auto made = call("plugin:image|new", OrderedJson{{"rgba", kTwoByTwo}, {"width", 2}, {"height", 2}});
  OrderedJson rid = value_of(made);
  // new answers a resource id as an unsigned JSON number; every later call passes it back
  // unchanged as rid.
  ASSERT_TRUE(rid.is_number_unsigned()) << rid;

  auto pixels = call("plugin:image|rgba", OrderedJson{{"rid", rid}});
  ASSERT_TRUE(pixels);
  // rgba answers with a raw bytes payload, not JSON, so the kind is checked before the bytes are
  // compared.
  EXPECT_EQ(pixels->kind, InvokeResponse::Kind::ok_bytes);
  EXPECT_EQ(pixels->bytes, kTwoByTwo);
  EXPECT_EQ(value_of(call("plugin:image|size", OrderedJson{{"rid", rid}})), (OrderedJson{{"width", 2}, {"height", 2}}));

  // Another web view has its own resources.
  open_window("other");
  // The expected text is built from the rid's own JSON text, so it matches whichever id was handed
  // out.
  std::string invalid = "resource id " + to_json_text(rid) + " is invalid";
  // Resource tables are kept per web view: the id issued in main is unknown to "other", so size
  // and close from there both fail and the image stays alive.
  EXPECT_EQ(error_of(call("plugin:image|size", OrderedJson{{"rid", rid}}, "other")), invalid);
  EXPECT_EQ(error_of(call("plugin:resources|close", OrderedJson{{"rid", rid}}, "other")), invalid);

  // Closing from main answers null; afterwards every use of the id fails with the invalid-id text,
  // a second close included.
  EXPECT_EQ(value_of(call("plugin:resources|close", OrderedJson{{"rid", rid}})), nullptr);
  EXPECT_EQ(error_of(call("plugin:image|rgba", OrderedJson{{"rid", rid}})), invalid);
  EXPECT_EQ(error_of(call("plugin:resources|close", OrderedJson{{"rid", rid}})), invalid);
}

TEST_F(GroupTest, ResourcesCloseFreesAResourceOfAnyType) {
  // The table is reached directly to store a plain string, a resource that is not an image.
  auto table = app_->bridge().resources("main");
  uint32_t rid = table->add(std::make_shared<std::string>("an update offer"));
  // The image group refuses a resource of another type with the same text it uses for an unknown
  // id.
  EXPECT_EQ(error_of(call("plugin:image|size", OrderedJson{{"rid", rid}})),
            "resource id " + std::to_string(rid) + " is invalid");
  EXPECT_EQ(value_of(call("plugin:resources|close", OrderedJson{{"rid", rid}})), nullptr);
  // Close frees the resource whatever its type, leaving main's table empty.
  EXPECT_EQ(table->size(), 0u);
}

TEST_F(GroupTest, ImageArgumentErrors) {
  struct Case {
    OrderedJson body;
    const char* error;
  };
  // Covers length mismatches, a size too large for 64 bits ((2^32-1)^2 times 4 is about 2^66),
  // out-of-range and wrongly typed byte elements, a missing key and a negative height.
  const Case cases[] = {
      {{{"rgba", Bytes(15, 0)}, {"width", 2}, {"height", 2}},
       "RGBA data of 15 bytes does not fit a 2x2 image, which needs 16 bytes (4 per pixel)"},
      {{{"rgba", Bytes(16, 0)}, {"width", 4}, {"height", 2}},
       "RGBA data of 16 bytes does not fit a 4x2 image, which needs 32 bytes (4 per pixel)"},
      {{{"rgba", Bytes(4, 0)}, {"width", 4294967295u}, {"height", 4294967295u}},
       "RGBA data of 4 bytes does not fit a 4294967295x4294967295 image, which needs more than 2^64 bytes (4 per "
       "pixel)"},
      {{{"rgba", {1, 256, 3, 4}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8"},
      {{{"rgba", {1, -1, 3, 4}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: invalid value: integer `-1`, expected u8"},
      {{{"rgba", {1, "2", 3, 4}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: invalid type: string \"2\", expected u8"},
      {{{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: invalid type: string \"AAAA\", expected a sequence of bytes"},
      {{{"rgba", {1, 2, 3, 4}}, {"height", 1}},
       "invalid args `width` for command `new`: command new missing required key width"},
      {{{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", -1}},
       "invalid args `height` for command `new`: invalid value: integer `-1`, expected u32"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(call("plugin:image|new", c.body)), c.error) << c.body;
  // None of the refused calls leaves a resource behind.
  EXPECT_EQ(app_->bridge().resources("main")->size(), 0u);

  // A bytes body is refused because rgba has to be read as a key of a JSON object.
  EXPECT_EQ(error_of(call("plugin:image|new", Bytes(16, 0))),
            "invalid args `rgba` for command `new`: command new expected a value for key rgba but the IPC call used "
            "a bytes payload");
  // rid must be a JSON number; the string "1" is a type error and is not converted.
  EXPECT_EQ(error_of(call("plugin:image|size", OrderedJson{{"rid", "1"}})),
            "invalid args `rid` for command `size`: invalid type: string \"1\", expected u32");
}

// Integers built in code and integers parsed from text can be stored as different JSON number
// kinds, and both must decode; a fraction is refused with a type error.
TEST(ImageBytes, WholeNumbersFrom0To255WhicheverWayTheyAreStored) {
  EXPECT_EQ(bytes_from_json(OrderedJson{0, 7, 255}), (Bytes{0, 7, 255}));
  EXPECT_EQ(bytes_from_json(OrderedJson::parse("[0, 7, 255]")), (Bytes{0, 7, 255}));
  EXPECT_EQ(bytes_from_json(OrderedJson{1.5}).error().message, "invalid type: floating point `1.5`, expected u8");
}

TEST_F(GroupTest, AnEmptyImageIsAllowed) {
  // Zero width with any height needs 0 bytes, so an empty rgba array fits and the size is kept
  // exactly as given.
  OrderedJson rid = value_of(call("plugin:image|new", OrderedJson{{"rgba", Bytes{}}, {"width", 0}, {"height", 5}}));
  EXPECT_EQ(value_of(call("plugin:image|size", OrderedJson{{"rid", rid}})), (OrderedJson{{"width", 0}, {"height", 5}}));
}

// Both decoding commands are refused outright, and neither of them creates a resource.
TEST_F(GroupTest, DecodingImagesIsNotBuiltIn) {
  EXPECT_EQ(error_of(call("plugin:image|from_bytes", OrderedJson{{"bytes", {137, 80, 78, 71}}})),
            "creating an image from bytes is supported only when ICO or PNG image support is enabled");
  EXPECT_EQ(error_of(call("plugin:image|from_path", OrderedJson{{"path", "/tmp/icon.png"}})),
            "creating an image from a file path is supported only when ICO or PNG image support is enabled");
  EXPECT_EQ(app_->bridge().resources("main")->size(), 0u);
}

}  // namespace
}  // namespace lomis
