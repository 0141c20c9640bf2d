#pragma once
// The application's own embedded assets, answered through the shell's local-content
// scheme. The front end is the hosted web application, so this build embeds none.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lomis {

struct Asset {
  std::span<const uint8_t> bytes;
  // Content-Security-Policy hashes: those for every page, then those of this HTML asset.
  std::vector<std::string> csp_hashes;
};

class AssetTable {
 public:
  AssetTable() = default;
  AssetTable(std::map<std::string, std::vector<uint8_t>> assets, std::vector<std::string> global_csp_hashes,
             std::map<std::string, std::vector<std::string>> html_csp_hashes);

  // The table of this build: empty.
  static AssetTable built_in();

  // `request_path` is the path of a request to the local-content scheme's host.
  Result<Asset> lookup(std::string_view request_path) const;

  bool empty() const { return assets_.empty(); }

 private:
  const std::vector<uint8_t>* find(const std::string& key) const;

  std::map<std::string, std::vector<uint8_t>> assets_;
  std::vector<std::string> global_csp_hashes_;
  std::map<std::string, std::vector<std::string>> html_csp_hashes_;
};

// Percent-decodes `text` and reads the bytes as UTF-8, replacing each invalid sequence
// with U+FFFD.
std::string percent_decode_lossy(std::string_view text);

}  // namespace lomis
