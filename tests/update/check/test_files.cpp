/*
 * Builds throw-away test material by running openssl and minisign through the shell into scratch
 * directories. Each directory is made by mkdtemp and recorded in a function-local static registry,
 * whose destructor removes them all when the process exits. test_certificates and test_signing_key
 * build their files once, on first call, through static locals. sign_for_manifest reuses that
 * signing key and writes each signature into a directory of its own. Any failed tool run throws
 * with a "test setup failed" message.
 */
#include "test_files.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/encoding.h"

namespace lomis::test {
namespace {

// Owns every scratch directory. The mutex guards only the list, since mkdtemp already picks a
// unique name for each call.
class ScratchDirectories {
 public:
  ~ScratchDirectories() {
    // The error_code overload keeps removal failures from throwing inside a destructor that runs
    // at exit.
    std::error_code ignored;
    for (const auto& directory : directories_) std::filesystem::remove_all(directory, ignored);
  }
  std::filesystem::path make() {
    // mkdtemp fills in the trailing XXXXXX in place, so after the call the buffer holds the
    // created path. data() is writable since C++17.
    std::string pattern = (std::filesystem::temp_directory_path() / "lomis-update-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    std::lock_guard lock(mutex_);
    directories_.emplace_back(pattern);
    // The returned path is copied while the lock is still held, before another thread's
    // emplace_back can reallocate the vector.
    return directories_.back();
  }

 private:
  std::mutex mutex_;
  std::vector<std::filesystem::path> directories_;
};

ScratchDirectories& scratch_directories() {
  // Created on first use (thread-safe for statics) and destroyed at normal exit, which triggers
  // the cleanup.
  static ScratchDirectories directories;
  return directories;
}

// Wraps the path in single quotes so the shell keeps a path containing spaces as one argument.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

void require(bool done, const char* what) {
  if (!done) throw std::runtime_error(std::string("test setup failed: ") + what);
}

// Makes a self-signed P-256 authority valid for 2 days, then two leaf certificates signed by it.
// The authority's key stays in the scratch directory.
TestCertificates make_certificates() {
  const auto directory = scratch_directory();
  TestCertificates files{
      .authority = directory / "authority.pem",
      .server_chain = directory / "server.pem",
      .server_key = directory / "server.key",
      .other_host_chain = directory / "other.pem",
      .other_host_key = directory / "other.key",
  };
  // -nodes leaves the private keys unencrypted, so the later openssl steps and the test servers
  // need no passphrase.
  const std::string new_key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const auto authority_key = directory / "authority.key";
  require(run_quietly("openssl req -x509 " + new_key + " -days 2 -subj '/CN=LOMIS test authority'" +
                      " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign" +
                      " -keyout " + quoted(authority_key) + " -out " + quoted(files.authority)),
          "openssl could not make the certificate authority");

  // For each leaf: write an extension file with the subject alternative names and server-only
  // usage, make a key and signing request, sign it with the authority, then write the chain file.
  auto issue = [&](const std::string& name, const std::string& alt_names, const std::filesystem::path& chain,
                   const std::filesystem::path& key) {
    const auto request = directory / (name + ".csr");
    const auto extensions = directory / (name + ".ext");
    const auto certificate = directory / (name + ".crt");
    write_file(extensions, "subjectAltName=" + alt_names +
                               "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
    require(run_quietly("openssl req " + new_key + " -subj '/CN=" + name + "' -keyout " + quoted(key) + " -out " +
                        quoted(request)),
            "openssl could not make a certificate request");
    require(run_quietly("openssl x509 -req -days 2 -in " + quoted(request) + " -CA " + quoted(files.authority) +
                        " -CAkey " + quoted(authority_key) + " -CAcreateserial -extfile " + quoted(extensions) +
                        " -out " + quoted(certificate)),
            "openssl could not sign a certificate");
    // The chain file holds the leaf first and then the authority, in the order a server presents
    // them.
    write_file(chain, read_file(certificate) + read_file(files.authority));
  };
  issue("loopback", "IP:127.0.0.1,DNS:localhost", files.server_chain, files.server_key);
  issue("other", "DNS:other.example", files.other_host_chain, files.other_host_key);
  return files;
}

std::vector<uint8_t> as_bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TestSigningKey make_signing_key() {
  const auto directory = scratch_directory();
  const auto public_key = directory / "release.pub";
  TestSigningKey key{.pubkey_base64 = "", .secret_key = directory / "release.key"};
  // -W writes the secret key without a password, so signing later runs without a prompt.
  require(run_quietly("minisign -G -W -p " + quoted(public_key) + " -s " + quoted(key.secret_key)),
          "minisign could not make a key pair");
  // The whole public-key file is base64-encoded, not just its key line.
  key.pubkey_base64 = base64_encode(as_bytes(read_file(public_key)));
  return key;
}

}  // namespace

// Output is discarded; only the exit status counts, and any non-zero status is a failure.
bool run_quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void write_file(const std::filesystem::path& file, std::string_view contents) {
  std::ofstream out(file, std::ios::binary);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::filesystem::path scratch_directory() { return scratch_directories().make(); }

const TestCertificates& test_certificates() {
  // A static local, so openssl runs at most once per process and every test shares the same files.
  static const TestCertificates certificates = make_certificates();
  return certificates;
}

const TestSigningKey& test_signing_key() {
  static const TestSigningKey key = make_signing_key();
  return key;
}

// A fresh directory for each call keeps repeated signatures from overwriting each other. minisign
// writes the signature beside the input with ".minisig" appended, and that file is read back and
// base64-encoded.
std::string sign_for_manifest(std::string_view data) {
  const auto directory = scratch_directory();
  const auto archive = directory / "archive.tar.gz";
  write_file(archive, data);
  require(run_quietly("minisign -S -s " + quoted(test_signing_key().secret_key) + " -m " + quoted(archive)),
          "minisign could not sign");
  return base64_encode(as_bytes(read_file(directory / "archive.tar.gz.minisig")));
}

}  // namespace lomis::test
