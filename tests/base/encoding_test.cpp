/*
 * Checks the base64 and Z85 codecs by round-tripping fixed byte and text pairs and by matching the
 * exact error message for each malformed input. Pair holds bytes with the text they must encode
 * to, and Failure holds a bad text with the message the decoder must return. Base64 must use the
 * padded standard alphabet and reject stray characters, misplaced or excess padding and nonzero
 * leftover bits. Z85 works only on whole four-byte groups, each written as five characters.
 */
#include "base/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lomis {
namespace {

// Copies each char of the view into a byte, so plain string literals can describe byte input; an
// empty view gives an empty vector.
std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

struct Pair {
  std::vector<uint8_t> bytes;
  std::string text;
};

struct Failure {
  std::string text;
  std::string error;
};

TEST(Base64, EncodesAndDecodesTheStandardPaddedAlphabet) {
  const std::vector<Pair> pairs = {
      {bytes_of(""), ""},
      {bytes_of("f"), "Zg=="},
      {bytes_of("fo"), "Zm8="},
      {bytes_of("foo"), "Zm9v"},
      {bytes_of("foob"), "Zm9vYg=="},
      {bytes_of("fooba"), "Zm9vYmE="},
      {bytes_of("foobar"), "Zm9vYmFy"},
      // "+" and "/", not the URL-safe "-" and "_"
      {{0xFB, 0xEF, 0xFF}, "++//"},
      {{0x00, 0x00, 0x00, 0xFF}, "AAAA/w=="},
  };
  // Every pair is checked in both directions: encoding must give exactly the text, and decoding
  // that text must restore exactly the bytes. ASSERT_TRUE ends the test on a failed decode,
  // because dereferencing an empty result below would be invalid.
  for (const Pair& pair : pairs) {
    EXPECT_EQ(base64_encode(pair.bytes), pair.text);
    const auto decoded = base64_decode(pair.text);
    ASSERT_TRUE(decoded.has_value()) << pair.text << ": " << decoded.error().message;
    EXPECT_EQ(*decoded, pair.bytes) << pair.text;
  }
}

// Offsets in the messages count from zero: in "Zm9v!A==" the '!' is at index 4. The rows also show
// that more than two '=' is reported as too much padding even when the length, 5 in "Zg===", is
// not a multiple of 4. In "Zh==", 'Z' and 'h' carry 12 bits, of which 8 form the byte and the
// remaining 4 must be zero.
TEST(Base64, RejectsMalformedTextWithTheReason) {
  const std::vector<Failure> failures = {
      {"Zg", "base64 text length 2 is not a multiple of 4"},
      {"Zm9vY", "base64 text length 5 is not a multiple of 4"},
      {"Zm9v!A==", "invalid character '!' in base64 text at offset 4"},
      {"Zm 9v", "invalid character ' ' in base64 text at offset 2"},
      {"Zm9v\n", "invalid character '\\x0A' in base64 text at offset 4"},
      {"-_8=", "invalid character '-' in base64 text at offset 0"},
      {"Zg==Zg==", "misplaced '=' padding in base64 text at offset 2"},
      {"Z=g=", "misplaced '=' padding in base64 text at offset 1"},
      {"Zg===", "too much '=' padding in base64 text"},
      {"====", "too much '=' padding in base64 text"},
      // "Zh==" would also read as "f" if the stray low bits were ignored
      {"Zh==", "invalid base64 text: the bits after the last byte are not zero"},
  };
  for (const Failure& failure : failures) {
    const auto decoded = base64_decode(failure.text);
    ASSERT_FALSE(decoded.has_value()) << failure.text;
    EXPECT_EQ(decoded.error().message, failure.error) << failure.text;
  }
}

// Lengths scale by groups: 8 bytes give 10 characters and 4 bytes give 5. z85_encode returns a
// Result because input whose length is not a multiple of 4 is refused.
TEST(Z85, EncodesAndDecodesFourByteGroups) {
  const std::vector<Pair> pairs = {
      {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},
      {{}, ""},
      {{0x00, 0x00, 0x00, 0x00}, "00000"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
  };
  for (const Pair& pair : pairs) {
    const auto encoded = z85_encode(pair.bytes);
    ASSERT_TRUE(encoded.has_value()) << pair.text << ": " << encoded.error().message;
    EXPECT_EQ(*encoded, pair.text);
    const auto decoded = z85_decode(pair.text);
    ASSERT_TRUE(decoded.has_value()) << pair.text << ": " << decoded.error().message;
    EXPECT_EQ(*decoded, pair.bytes) << pair.text;
  }
}

TEST(Z85, SixteenByteKeyBecomesTwentyCharactersAndComesBack) {
  std::vector<uint8_t> key;
  // Fills the key with i * 17 + 3; at i = 15 this is 258, which the cast wraps to 2.
  for (int i = 0; i < 16; ++i) key.push_back(static_cast<uint8_t>(i * 17 + 3));
  const auto text = z85_encode(key);
  ASSERT_TRUE(text.has_value()) << text.error().message;
  // 16 bytes are four groups, so 4 × 5 = 20 characters.
  EXPECT_EQ(text->size(), 20u);
  EXPECT_EQ(z85_decode(*text), key);
}

TEST(Z85, RejectsWrongLengthsCharactersAndGroupsBeyondFourBytes) {
  const auto odd = z85_encode(std::vector<uint8_t>{1, 2, 3});
  ASSERT_FALSE(odd.has_value());
  EXPECT_EQ(odd.error().message, "Z85 input length 3 is not a multiple of 4");

  // "%nSc0" is the largest group (0xFF four times, as the table above shows), so "%nSc1" overflows
  // 32 bits. In "00000#####" the first group is fine and the offset names where the failing group
  // starts, 5. '"' in "Hell\"" is outside the alphabet even though the length is a valid 5.
  const std::vector<Failure> failures = {
      {"Hell", "Z85 text length 4 is not a multiple of 5"},
      {"HelloWorld!", "Z85 text length 11 is not a multiple of 5"},
      {"Hello Worl", "invalid character ' ' in Z85 text at offset 5"},
      {"Hell\"", "invalid character '\"' in Z85 text at offset 4"},
      {"%nSc1", "Z85 group at offset 0 is out of range"},
      {"00000#####", "Z85 group at offset 5 is out of range"},
  };
  for (const Failure& failure : failures) {
    const auto decoded = z85_decode(failure.text);
    ASSERT_FALSE(decoded.has_value()) << failure.text;
    EXPECT_EQ(decoded.error().message, failure.error) << failure.text;
  }
}

}  // namespace
}  // namespace lomis
