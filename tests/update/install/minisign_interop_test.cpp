// The release tool and the updater against the real minisign, both ways:
// signatures, public keys and secret keys (plain and password-encrypted).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "install_test_support.h"
#include "update/install_elevation.h"
#include "update/minisign.h"
#include "update/signature.h"

namespace lomis {
namespace {

using testing::run_shell;

class MinisignInteropTest : public ::testing::Test {
 protected:
  // Each test gets its own fixture, so this runs before every test. It builds 20000 lines whose
  // numbers step by 7919, giving an archive of many kilobytes whose bytes are not one repeated
  // pattern.
  void SetUp() override {
    std::string contents;
    for (int i = 0; i < 20000; ++i) contents += "archive line " + std::to_string(i * 7919) + "\n";
    testing::write_file(data_path(), contents);
  }

  // Quotes a path inside the scratch directory for the shell, so names with spaces survive
  // run_shell.
  std::string at(const std::string& name) const { return shell_quote(dir / name); }
  // The space in the file name checks that every command line quotes its paths; the returned path
  // is unquoted, so callers wrap it in shell_quote.
  std::string data_path() const { return dir / "Lomis 1.2.tar.gz"; }
  std::string tool() const { return shell_quote(testing::release_tool()); }

  // Signatures as the program receives them: both files base64-encoded.
  Status verify_in_program(const std::string& signature_file, const std::string& public_file) const {
    // Passes the archive bytes and both files as base64 strings to verify_update_signature, the
    // entry point the program uses; a false Status carries the user-facing message checked in the
    // tamper case.
    return verify_update_signature(testing::read_bytes(data_path()), testing::base64_of_file(signature_file),
                                   testing::base64_of_file(public_file));
  }

  testing::ScratchDirectory dir;
};

TEST_F(MinisignInteropTest, SignaturesMadeByMinisignVerifyHere) {
  // -W tells minisign to leave the secret key unencrypted, so no password has to be piped in.
  ASSERT_EQ(run_shell("minisign -G -W -p " + at("m.pub") + " -s " + at("m.key")).exit_code, 0);
  // An empty suffix gives minisign's default prehashed signature, and " -l" gives a legacy one
  // over the raw data; the prehashed flag check below tells the two apart.
  for (const std::string legacy : {"", " -l"}) {
    SCOPED_TRACE(legacy);
    const auto signed_file = run_shell("minisign -S" + legacy + " -s " + at("m.key") + " -m " +
                                       shell_quote(data_path()) + " -x " + at("m.sig") + " -t 'release 1.2'");
    ASSERT_EQ(signed_file.exit_code, 0) << signed_file.err;
    // The file is parsed directly to read the prehashed flag, since verification alone only says
    // whether the signature holds.
    const auto parsed = parse_minisign_signature(testing::read_file(dir / "m.sig"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->prehashed, legacy.empty());
    EXPECT_TRUE(verify_in_program(dir / "m.sig", dir / "m.pub"));

    // The tool's verify must print the trusted comment as minisign -V does, so its output is
    // searched for the comment given with -t.
    const auto verified =
        run_shell(tool() + " verify -p " + at("m.pub") + " -m " + shell_quote(data_path()) + " -x " + at("m.sig"));
    EXPECT_EQ(verified.exit_code, 0) << verified.err;
    EXPECT_NE(verified.out.find("Trusted comment: release 1.2"), std::string::npos);
  }
  // minisign's unencrypted secret keys carry no checksum; they sign here too.
  const auto signed_here = run_shell(tool() + " sign -s " + at("m.key") + " -m " + shell_quote(data_path()));
  ASSERT_EQ(signed_here.exit_code, 0) << signed_here.err;
  // Without -x, minisign -V reads the data path plus ".minisig", which is where the tool's sign
  // writes when -x is not given.
  EXPECT_EQ(run_shell("minisign -V -p " + at("m.pub") + " -m " + shell_quote(data_path())).exit_code, 0);

  // After the archive is overwritten, m.sig still matches the old bytes only, so the failure must
  // be the verification text and not an encoding error.
  testing::write_file(data_path(), "a different archive");
  const auto tampered = verify_in_program(dir / "m.sig", dir / "m.pub");
  ASSERT_FALSE(tampered);
  EXPECT_EQ(tampered.error().message, kMinisignVerificationFailed);
}

TEST_F(MinisignInteropTest, SignaturesMadeHereVerifyWithMinisign) {
  // The tool's keygen takes minisign's -W flag and asks for no password.
  const auto made = run_shell(tool() + " keygen -W -p " + at("r.pub") + " -s " + at("r.key"));
  ASSERT_EQ(made.exit_code, 0) << made.err;
  struct stat info {};
  ASSERT_EQ(stat((dir / "r.key").c_str(), &info), 0);
  // The permission bits are masked with 0777, so the secret key must be readable and writable by
  // its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Both signing modes of the tool are checked against minisign -V; with no -x, the tool writes
  // the signature next to the data with ".minisig" appended.
  for (const std::string legacy : {"", " -l"}) {
    SCOPED_TRACE(legacy);
    const auto signed_file = run_shell(tool() + " sign" + legacy + " -s " + at("r.key") + " -m " +
                                       shell_quote(data_path()) + " -t 'release 1.2 for everyone'");
    ASSERT_EQ(signed_file.exit_code, 0) << signed_file.err;
    const std::string signature_file = data_path() + ".minisig";
    const auto parsed = parse_minisign_signature(testing::read_file(signature_file));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->prehashed, legacy.empty());

    const auto verified = run_shell("minisign -V -p " + at("r.pub") + " -m " + shell_quote(data_path()));
    EXPECT_EQ(verified.exit_code, 0) << verified.err;
    // A trusted comment containing spaces must reach minisign intact through the shell quoting.
    EXPECT_NE(verified.out.find("Trusted comment: release 1.2 for everyone"), std::string::npos) << verified.out;
    EXPECT_TRUE(verify_in_program(signature_file, dir / "r.pub"));
  }
}

TEST_F(MinisignInteropTest, DefaultTrustedCommentNamesTheFileAsMinisignDoes) {
  ASSERT_EQ(run_shell(tool() + " keygen -W -p " + at("r.pub") + " -s " + at("r.key")).exit_code, 0);
  ASSERT_EQ(run_shell(tool() + " sign -s " + at("r.key") + " -m " + shell_quote(data_path())).exit_code, 0);
  const auto parsed = parse_minisign_signature(testing::read_file(data_path() + ".minisig"));
  ASSERT_TRUE(parsed);
  // Without -t, the tool must write minisign's default trusted comment: a numeric timestamp, the
  // bare file name without its directory, and "hashed" for the default prehashed mode.
  EXPECT_TRUE(
      std::regex_match(parsed->trusted_comment, std::regex("timestamp:[0-9]+\tfile:Lomis 1\\.2\\.tar\\.gz\thashed")))
      << parsed->trusted_comment;
}

// Password-protected keys take seconds each (scrypt with minisign's costs), so
// both directions share one test.
TEST_F(MinisignInteropTest, EncryptedSecretKeysWorkBothWays) {
  // The password comes on standard input: the tool's keygen gets it once, while minisign -G below
  // is given it twice.
  const auto made_here = run_shell(tool() + " keygen -p " + at("r.pub") + " -s " + at("r.key"), "our password\n");
  ASSERT_EQ(made_here.exit_code, 0) << made_here.err;
  // The header line must be minisign's exact text for an encrypted secret key.
  EXPECT_NE(testing::read_file(dir / "r.key").find("untrusted comment: minisign encrypted secret key\n"),
            std::string::npos);
  // minisign signing with the tool's encrypted key and the same password shows that both sides
  // derive and decrypt the key alike.
  const auto signed_by_minisign = run_shell(
      "minisign -S -s " + at("r.key") + " -m " + shell_quote(data_path()) + " -x " + at("a.sig"), "our password\n");
  ASSERT_EQ(signed_by_minisign.exit_code, 0) << signed_by_minisign.err;
  EXPECT_TRUE(verify_in_program(dir / "a.sig", dir / "r.pub"));

  const auto made_by_minisign =
      run_shell("minisign -G -p " + at("m.pub") + " -s " + at("m.key"), "their password\ntheir password\n");
  ASSERT_EQ(made_by_minisign.exit_code, 0) << made_by_minisign.err;
  const auto signed_here =
      run_shell(tool() + " sign -s " + at("m.key") + " -m " + shell_quote(data_path()) + " -x " + at("b.sig"),
                "their password\n");
  ASSERT_EQ(signed_here.exit_code, 0) << signed_here.err;
  const auto verified =
      run_shell("minisign -V -p " + at("m.pub") + " -m " + shell_quote(data_path()) + " -x " + at("b.sig"));
  EXPECT_EQ(verified.exit_code, 0) << verified.err;

  const auto wrong = run_shell(
      tool() + " sign -s " + at("m.key") + " -m " + shell_quote(data_path()) + " -x " + at("c.sig"), "not it\n");
  // A wrong password must fail with the stated message, and no c.sig may be left behind.
  EXPECT_NE(wrong.exit_code, 0);
  EXPECT_NE(wrong.err.find("wrong password for that secret key"), std::string::npos) << wrong.err;
  EXPECT_FALSE(testing::exists(dir / "c.sig"));
}

TEST_F(MinisignInteropTest, VerifyTakesMinisignsKeyLineAndGivesTheProgramsErrorTexts) {
  ASSERT_EQ(run_shell("minisign -G -W -p " + at("m.pub") + " -s " + at("m.key")).exit_code, 0);
  ASSERT_EQ(run_shell("minisign -G -W -p " + at("o.pub") + " -s " + at("o.key")).exit_code, 0);
  ASSERT_EQ(run_shell("minisign -S -s " + at("m.key") + " -m " + shell_quote(data_path())).exit_code, 0);
  const std::string public_file = testing::read_file(dir / "m.pub");
  // The second line of minisign's public key file is the base64 key. Its 56 characters encode 42
  // bytes (2 algorithm, 8 id, 32 key), so -P receives the bare key line without the comment.
  const std::string key_line = public_file.substr(public_file.find('\n') + 1, 56);
  const std::string data = " -m " + shell_quote(data_path());
  // The comment line is kept, but the second line is not base64, which must yield the
  // invalid-encoding text.
  testing::write_file(dir / "broken.sig", "untrusted comment: x\nnot base64\n");

  struct Case {
    std::string arguments;
    int exit_code;
    std::string error;
  };
  // o.pub is a different key, so it gives the mismatch text; a missing file surfaces the system's
  // error text; and giving no key option is a usage error. The first case's empty fragment is
  // found at position 0 of any stderr, so only its exit code matters.
  const Case cases[] = {
      {"-P " + shell_quote(key_line) + data, 0, ""},
      {"-p " + at("o.pub") + data, 1, std::string(kMinisignKeyMismatch)},
      {"-p " + at("m.pub") + data + " -x " + at("broken.sig"), 1, std::string(kMinisignInvalidEncoding)},
      {"-p " + at("missing.pub") + data, 1, "No such file or directory"},
      {data, 1, "either -p or -P"},
  };
  for (const auto& c : cases) {
    const auto result = run_shell(tool() + " verify " + c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.arguments << ": " << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << c.arguments << ": " << result.err;
  }
}

}  // namespace
}  // namespace lomis
