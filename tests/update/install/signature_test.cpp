// Verification of update signatures against keys and signatures built here
// byte by byte, so that every malformed variant can be produced.

#include "update/signature.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "base/encoding.h"
#include "update/minisign.h"

namespace lomis {
namespace {

// Copies the characters as bytes, with no terminator.
std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// verify_update_signature takes both files base64-encoded, so the tests wrap whole file texts with
// this.
std::string b64(std::string_view text) { return base64_encode(bytes_of(text)); }

// Holds a real Ed25519 key pair from libsodium under a chosen key id, so two different keys can
// share an id.
struct TestKey {
  MinisignKeyId key_id{};
  std::array<uint8_t, 32> public_key{};
  std::array<uint8_t, 64> secret_key{};

  static TestKey make(uint8_t id_byte) {
    // sodium_init returns 0, or 1 if already initialised, and must succeed before
    // crypto_sign_keypair; checking for at least 0 accepts both.
    EXPECT_GE(sodium_init(), 0);
    TestKey key;
    crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
    // Every byte of the id is id_byte, so make(0x11) twice gives two keys with equal ids.
    key.key_id.fill(id_byte);
    return key;
  }

  // Lays out algorithm, key id and key in that order and base64-encodes them. Passing "ED" or "Xd"
  // yields the upper-case and unknown-algorithm variants.
  std::string public_file(std::string_view algorithm = "Ed") const {
    std::vector<uint8_t> raw = bytes_of(algorithm);
    raw.insert(raw.end(), key_id.begin(), key_id.end());
    raw.insert(raw.end(), public_key.begin(), public_key.end());
    return "untrusted comment: minisign public key\n" + base64_encode(raw) + "\n";
  }

  std::array<uint8_t, 64> sign(std::span<const uint8_t> message) const {
    std::array<uint8_t, 64> signature{};
    // A detached Ed25519 signature is always 64 bytes.
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_key.data());
    return signature;
  }
};

// The four lines of a signature file, each replaceable by a test.
struct SignatureLines {
  std::string untrusted = "untrusted comment: signature from test key";
  std::string signature_line;
  std::string trusted = "trusted comment: timestamp:1700000000\tfile:app.tar.gz";
  std::string global_line;

  // end separates and ends all four lines, so "\r\n" yields a Windows-style file.
  std::string text(std::string_view end = "\n") const {
    return untrusted + std::string(end) + signature_line + std::string(end) + trusted + std::string(end) + global_line +
           std::string(end);
  }
};

// Follows minisign's scheme: the main signature covers the prehash digest or the raw data. The
// global signature covers those 64 signature bytes followed by the trusted comment text, without
// its "trusted comment: " prefix, which binds the comment to the signature.
SignatureLines sign_lines(const TestKey& key, std::span<const uint8_t> data, bool prehashed,
                          std::string_view comment = "timestamp:1700000000\tfile:app.tar.gz") {
  SignatureLines lines;
  std::array<uint8_t, 64> signature{};
  if (prehashed) {
    const auto digest = minisign_prehash(data);
    signature = key.sign(digest);
  } else {
    signature = key.sign(data);
  }
  // "ED" marks a prehashed signature and "Ed" a legacy one; the key id and the 64 signature bytes
  // follow.
  std::vector<uint8_t> raw = {'E', static_cast<uint8_t>(prehashed ? 'D' : 'd')};
  raw.insert(raw.end(), key.key_id.begin(), key.key_id.end());
  raw.insert(raw.end(), signature.begin(), signature.end());
  lines.signature_line = base64_encode(raw);
  lines.trusted = "trusted comment: " + std::string(comment);
  std::vector<uint8_t> global(signature.begin(), signature.end());
  global.insert(global.end(), comment.begin(), comment.end());
  lines.global_line = base64_encode(key.sign(global));
  return lines;
}

// Decodes a base64 line, changes one byte, encodes again.
std::string flip_byte(const std::string& base64_line, size_t index, uint8_t value) {
  // Assumes valid base64. at() throws if index is past the decoded bytes. Bytes 0 and 1 of a
  // signature line are its algorithm.
  auto raw = *base64_decode(base64_line);
  raw.at(index) = value;
  return base64_encode(raw);
}

class SignatureTest : public ::testing::Test {
 protected:
  const std::vector<uint8_t> data = bytes_of("the update archive bytes");
  // Every test gets a fresh key with id 0x11.
  const TestKey key = TestKey::make(0x11);
};

TEST_F(SignatureTest, PrehashedAndLegacySignaturesOfTheSameDataBothVerify) {
  for (const bool prehashed : {true, false}) {
    const auto lines = sign_lines(key, data, prehashed);
    EXPECT_TRUE(verify_update_signature(data, b64(lines.text()), b64(key.public_file()))) << prehashed;
  }
}

TEST_F(SignatureTest, AcceptsCarriageReturnsAMissingFinalLineFeedAndAnUpperCaseKeyAlgorithm) {
  const auto lines = sign_lines(key, data, true);
  // The same signature must verify with CRLF endings, without a final line feed, and against a key
  // whose algorithm is written "ED".
  EXPECT_TRUE(verify_update_signature(data, b64(lines.text("\r\n")), b64(key.public_file())));
  std::string no_final_feed = lines.text();
  no_final_feed.pop_back();
  EXPECT_TRUE(verify_update_signature(data, b64(no_final_feed), b64(key.public_file())));
  EXPECT_TRUE(verify_update_signature(data, b64(lines.text()), b64(key.public_file("ED"))));
}

TEST_F(SignatureTest, EmptyDataVerifies) {
  const std::vector<uint8_t> empty;
  // A prehashed signature is still made over the digest of zero bytes and must verify.
  const auto lines = sign_lines(key, empty, true);
  EXPECT_TRUE(verify_update_signature(empty, b64(lines.text()), b64(key.public_file())));
}

// Every way a signature can be refused, with the text the user sees.
TEST_F(SignatureTest, EveryFailureHasItsText) {
  const auto good = sign_lines(key, data, true);
  const std::string good_key = key.public_file();
  const TestKey other = TestKey::make(0x22);
  const std::string invalid(kMinisignInvalidEncoding);
  const std::string failed(kMinisignVerificationFailed);
  const std::string unsupported(kMinisignUnsupportedAlgorithm);

  // Copies the good lines and applies one change, so each case differs from a valid signature in a
  // single place.
  auto with = [&](auto change) {
    SignatureLines lines = good;
    change(lines);
    return lines.text();
  };
  auto tampered_data = data;
  // Flips the lowest bit of the first byte, a one-bit change to the signed data.
  tampered_data[0] ^= 1;

  struct Case {
    std::string name;
    std::vector<uint8_t> data;
    std::string signature_text;
    std::string key_text;
    std::string expected;
  };
  // "Ed12345678" is 10 bytes, algorithm and id with no signature. The global line has 65 bytes
  // where 64 are needed. The bad key line holds 41 bytes. Rewriting byte 1 gives "Ex", and byte 0
  // gives "eD". Turning "ED" into "Ed" makes the data check run on raw bytes against a digest
  // signature. The global signature does not cover the algorithm bytes, so only the main check
  // fails.
  const std::vector<Case> cases = {
      {"signature line missing", data, good.untrusted + "\n" + good.signature_line + "\n" + good.trusted + "\n",
       good_key, invalid},
      {"signature line not base64", data, with([](auto& l) { l.signature_line = "not base64!"; }), good_key, invalid},
      {"signature line too short", data, with([](auto& l) { l.signature_line = b64("Ed12345678"); }), good_key,
       invalid},
      {"global signature too long", data, with([](auto& l) { l.global_line = b64(std::string(65, 'x')); }), good_key,
       invalid},
      {"trusted comment prefix missing", data,
       with([](auto& l) { l.trusted = "trusted: timestamp:1700000000\tfile:app.tar.gz"; }), good_key, invalid},
      {"key file with one line", data, good.text(), "untrusted comment: only\n", invalid},
      {"key line of the wrong length", data, good.text(), "c\n" + b64("Ed" + std::string(39, 'k')) + "\n", invalid},
      {"signature algorithm unknown", data,
       with([](auto& l) { l.signature_line = flip_byte(l.signature_line, 1, 'x'); }), good_key, unsupported},
      {"signature algorithm not starting with E", data,
       with([](auto& l) { l.signature_line = flip_byte(l.signature_line, 0, 'e'); }), good_key, unsupported},
      {"key algorithm unknown", data, good.text(), key.public_file("Xd"), unsupported},
      {"other key", data, good.text(), other.public_file(), std::string(kMinisignKeyMismatch)},
      {"data changed", tampered_data, good.text(), good_key, failed},
      {"signature made by another key under this key's id", data,
       [&] {
         // The impostor's id equals the good key's id, so the id check passes and only the
         // signature check can fail, which gives "failed" rather than a key mismatch.
         TestKey impostor = TestKey::make(0x11);
         return sign_lines(impostor, data, true).text();
       }(),
       good_key, failed},
      {"one byte of the trusted comment changed", data,
       with([](auto& l) { l.trusted = "trusted comment: timestamp:1700000001\tfile:app.tar.gz"; }), good_key, failed},
      {"global signature changed", data, with([](auto& l) { l.global_line = flip_byte(l.global_line, 5, 0); }),
       good_key, failed},
      {"prehashed signature presented as legacy", data,
       with([](auto& l) { l.signature_line = flip_byte(l.signature_line, 1, 'd'); }), good_key, failed},
  };
  for (const auto& c : cases) {
    const auto result = verify_update_signature(c.data, b64(c.signature_text), b64(c.key_text));
    // ASSERT stops the test at the first case that is wrongly accepted, naming it.
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message, c.expected) << c.name;
  }
}

TEST_F(SignatureTest, InvalidBase64GivesTheDecodersMessage) {
  const auto good = sign_lines(key, data, true);
  // "*" is outside the base64 alphabet, so decoding fails before any minisign parsing.
  const std::string bad = "not*base64";
  const auto decoded = base64_decode(bad);
  ASSERT_FALSE(decoded);
  const std::string decoder_message = decoded.error().message;

  const auto bad_signature = verify_update_signature(data, bad, b64(key.public_file()));
  ASSERT_FALSE(bad_signature);
  // The decoder's own message must reach the caller unchanged, for the signature argument and for
  // the key argument.
  EXPECT_EQ(bad_signature.error().message, decoder_message);
  const auto bad_key = verify_update_signature(data, b64(good.text()), bad);
  ASSERT_FALSE(bad_key);
  EXPECT_EQ(bad_key.error().message, decoder_message);
}

TEST_F(SignatureTest, TextThatIsNotUtf8IsRefusedQuotingTheValue) {
  const auto good = sign_lines(key, data, true);
  // This is valid base64, but 0xff and 0xfe never occur in UTF-8, so the decoded text is refused.
  const std::string not_utf8 = base64_encode(std::vector<uint8_t>{'u', 0xff, 0xfe, '\n'});
  // The message quotes the argument exactly as given. The same text, naming the signature, is
  // expected for both arguments.
  const std::string expected = "Failed to decode the signature \"" + not_utf8 +
                               "\": it should be a valid base64 string, and it must be the contents of the `.sig` "
                               "file produced by the packaging tool, as a string";

  const auto bad_signature = verify_update_signature(data, not_utf8, b64(key.public_file()));
  ASSERT_FALSE(bad_signature);
  EXPECT_EQ(bad_signature.error().message, expected);
  const auto bad_key = verify_update_signature(data, b64(good.text()), not_utf8);
  ASSERT_FALSE(bad_key);
  EXPECT_EQ(bad_key.error().message, expected);
}

TEST(MinisignFormat, FilesWrittenHereReadBackUnchanged) {
  MinisignPublicKey key;
  key.key_id = {1, 2, 3, 4, 5, 6, 7, 0xD9};
  key.key.fill(0xAB);
  const std::string public_file = format_minisign_public_key(key);
  // The key id is printed in hex with its bytes in reverse order, so {1,2,3,4,5,6,7,0xD9} becomes
  // D907060504030201.
  EXPECT_TRUE(public_file.starts_with("untrusted comment: minisign public key D907060504030201\n"));
  const auto parsed_key = parse_minisign_public_key(public_file);
  ASSERT_TRUE(parsed_key);
  EXPECT_EQ(parsed_key->key_id, key.key_id);
  EXPECT_EQ(parsed_key->key, key.key);

  MinisignSignature signature;
  signature.prehashed = false;
  signature.key_id = key.key_id;
  signature.signature.fill(7);
  signature.trusted_comment = "timestamp:1\tfile:x";
  signature.global_signature.fill(9);
  // Formatting and parsing back must keep the legacy flag, both signatures and the trusted
  // comment.
  const auto parsed = parse_minisign_signature(format_minisign_signature(signature, "from a test"));
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->prehashed);
  EXPECT_EQ(parsed->signature, signature.signature);
  EXPECT_EQ(parsed->trusted_comment, signature.trusted_comment);
  EXPECT_EQ(parsed->global_signature, signature.global_signature);
}

}  // namespace
}  // namespace lomis
