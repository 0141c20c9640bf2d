/*
 * Checks the XML property-list reader. A full document must come back as an OrderedJson object
 * whose keys keep document order. Entities, character references and CDATA must be resolved, data
 * must stay as its base64 text with the whitespace removed, and dates must stay as strings. Each
 * malformed input must fail with one exact message, and a file that cannot be read must be named
 * in its error.
 */
#include "config/property_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lomis {
namespace {

TEST(PropertyList, ReadsEveryKindOfValueInOrder) {
  // The document mixes a DOCTYPE, a comment, tabs and newlines between elements, a base64 block
  // split over lines, a self-closing <string/>, and an array holding a dict and an empty array, so
  // every kind of node is read in one pass.
  auto plist = parse_property_list(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<!-- written by the packager -->
<plist version="1.0">
<dict>
	<key>CFBundleExecutable</key>
	<string>Lomis &lt;beta&gt; &#233;&#x1F600;</string>
	<key>LSMinimumSystemVersion</key><string>11.0</string>
	<key>Count</key><integer>-42</integer>
	<key>Big</key><integer>18446744073709551615</integer>
	<key>Ratio</key><real>0.5</real>
	<key>Flag</key><true/>
	<key>Off</key><false/>
	<key>When</key><date>2024-01-02T03:04:05Z</date>
	<key>Blob</key><data>
		AAEC
		Aw==
	</data>
	<key>Empty</key><string/>
	<key>Nested</key><array><dict><key>CFBundleURLSchemes</key><array><string>lomis</string></array></dict><array/></array>
	<key>Raw</key><string><![CDATA[a<b]]></string>
</dict>
</plist>
)");
  // The streamed message turns a parse failure into a readable test failure instead of a bare
  // false.
  ASSERT_TRUE(plist) << plist.error().message;
  // "Big" is the largest unsigned 64-bit value, so an integer above the signed range is still
  // accepted, while the refusal cases show that one below the signed 64-bit minimum is not.
  OrderedJson expected = {
      {"CFBundleExecutable", "Lomis <beta> \u00e9\U0001F600"},
      {"LSMinimumSystemVersion", "11.0"},
      {"Count", -42},
      {"Big", 18446744073709551615ull},
      {"Ratio", 0.5},
      {"Flag", true},
      {"Off", false},
      {"When", "2024-01-02T03:04:05Z"},
      {"Blob", "AAECAw=="},
      {"Empty", ""},
      {"Nested", {{{"CFBundleURLSchemes", {"lomis"}}}, OrderedJson::array()}},
      {"Raw", "a<b"},
  };
  EXPECT_EQ(*plist, expected);
  // Checks directly that the first key of the result is the first key of the document.
  EXPECT_EQ(plist->begin().key(), "CFBundleExecutable");
}

TEST(PropertyList, RefusesWhatIsNotAWellFormedPropertyList) {
  struct Case {
    std::string text;
    const char* error;
  };
  // Each case pairs an input with the whole message, prefix included, so any change of wording
  // fails here.
  const std::vector<Case> cases = {
      {"", "invalid property list: unexpected end of document"},
      {"bplist00\x01", "invalid property list: the binary form is not supported"},
      {"<dict></dict>", "invalid property list: the document is not a <plist>"},
      {"<plist></plist>", "invalid property list: <plist> holds no value"},
      {"<plist><dict><key>a</key></dict></plist>", "invalid property list: key \"a\" has no value"},
      {"<plist><dict><string>a</string></dict></plist>", "invalid property list: expected <key> in <dict>"},
      {"<plist><string>a", "invalid property list: missing </string>"},
      {"<plist><string>a</plist>", "invalid property list: unexpected tag inside <string>"},
      {"<plist><string>a &nbsp;</string></plist>", "invalid property list: unknown entity &nbsp;"},
      {"<plist><string>&#xD800;</string></plist>", "invalid property list: bad character reference &#xD800;"},
      {"<plist><integer>12a</integer></plist>", "invalid property list: bad integer \"12a\""},
      {"<plist><integer>-9223372036854775809</integer></plist>",
       "invalid property list: integer out of range \"-9223372036854775809\""},
      {"<plist><real>x</real></plist>", "invalid property list: bad real \"x\""},
      {"<plist><set/></plist>", "invalid property list: unknown element <set>"},
      {"<plist><true/><true/></plist>", "invalid property list: <plist> holds more than one value"},
      {"<plist><true/></plist><x/>", "invalid property list: content after </plist>"},
      {"<plist><string>\xff</string></plist>", "invalid property list: not UTF-8 text"},
      {"<plist><!-- open", "invalid property list: unterminated comment"},
      {[] {
         // One hundred opening <array> tags with no closing tags: the expected message shows the
         // depth limit is hit before the missing end tags or the end of input are reported.
         std::string deep = "<plist>";
         for (int i = 0; i < 100; ++i) deep += "<array>";
         return deep;
       }(),
       "invalid property list: nested too deeply"},
  };
  for (const Case& c : cases) {
    auto plist = parse_property_list(c.text);
    ASSERT_FALSE(plist) << c.text;
    // The input is streamed so that a failing case names itself.
    EXPECT_EQ(plist.error().message, c.error) << c.text;
  }
}

TEST(PropertyList, ReadingAMissingFileSaysWhichFile) {
  auto plist = read_property_list("/nonexistent/Info.plist");
  ASSERT_FALSE(plist);
  EXPECT_EQ(plist.error().message, "cannot read /nonexistent/Info.plist");
}

}  // namespace
}  // namespace lomis
