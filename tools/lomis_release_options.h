#pragma once
// Command-line options of lomis-release: minisign-style single-letter options
// for the key and signature commands, long ones where minisign has no match.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lomis::release {

struct OptionSpec {
  std::set<std::string> with_value;  // e.g. "-p", "--version"
  std::set<std::string> flags;       // e.g. "-W"
};

struct ParsedOptions {
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  std::vector<std::string> positional;
  bool help = false;

  bool has(const std::string& name) const { return values.contains(name) || flags.contains(name); }
  const std::string* value(const std::string& name) const {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
  }
};

// "-h" and "--help" anywhere ask for the command's help. An option given
// twice is an error, so a typo cannot silently override a value.
Result<ParsedOptions> parse_options(const std::vector<std::string>& arguments, const OptionSpec& spec);

// The value of a required option, or an error naming it.
Result<std::string> required(const ParsedOptions& options, const std::string& name);

}  // namespace lomis::release
