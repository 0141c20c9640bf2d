#pragma once
// Throw-away keys made by the real tools for the updater's tests: a certificate
// authority with two server certificates (made by `openssl`) and a release signing key
// (made by `minisign`). Each is made once per test process in a temporary directory
// that is removed when the process ends.

#include <filesystem>
#include <string>
#include <string_view>

namespace lomis::test {

// Runs a command through the shell; true when it exited with status 0.
bool run_quietly(const std::string& command);

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view contents);

// A fresh directory, removed with its contents when the process ends.
std::filesystem::path scratch_directory();

struct TestCertificates {
  std::filesystem::path authority;          // the CA certificate, PEM
  std::filesystem::path server_chain;       // for 127.0.0.1 and localhost
  std::filesystem::path server_key;
  std::filesystem::path other_host_chain;   // signed by the same CA, for other.example only
  std::filesystem::path other_host_key;
};

const TestCertificates& test_certificates();

struct TestSigningKey {
  std::string pubkey_base64;  // base64 of the public-key file, as the settings hold it
  std::filesystem::path secret_key;
};

const TestSigningKey& test_signing_key();

// Base64 of the minisign signature file of `data`, as a manifest carries it.
std::string sign_for_manifest(std::string_view data);

}  // namespace lomis::test
