#pragma once
// One sub-command of lomis-release: its name, its help text, the options it
// takes and what it does.

#include <functional>
#include <string_view>

#include "base/result.h"
#include "lomis_release_options.h"

namespace lomis::release {

struct Command {
  std::string_view name;
  std::string_view summary;  // one line for the tool's own help
  std::string_view help;     // the command's --help text
  OptionSpec options;
  std::function<Status(const ParsedOptions&)> run;
};

Command keygen_command();
Command sign_command();
Command verify_command();
Command pack_command();
Command manifest_command();

}  // namespace lomis::release
