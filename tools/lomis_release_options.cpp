/*
 * Parses one sub-command's arguments in a single left-to-right pass against its OptionSpec, and
 * fetches required values.
 */
#include "lomis_release_options.h"

namespace lomis::release {

Result<ParsedOptions> parse_options(const std::vector<std::string>& arguments, const OptionSpec& spec) {
  ParsedOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-h" || argument == "--help") {
      options.help = true;
    } else if (spec.with_value.contains(argument)) {
      if (i + 1 >= arguments.size()) return fail("option " + argument + " needs a value");
      if (options.values.contains(argument)) return fail("option " + argument + " is given twice");
      // Takes the next argument as is, even one starting with a dash: --notes -x stores -x.
      options.values[argument] = arguments[++i];
    } else if (spec.flags.contains(argument)) {
      // Repeated flags are allowed; the set keeps one.
      options.flags.insert(argument);
    } else if (argument.size() > 1 && argument.front() == '-') {
      return fail("unknown option " + argument);
    } else {
      options.positional.push_back(argument);
    }
  }
  return options;
}

Result<std::string> required(const ParsedOptions& options, const std::string& name) {
  if (const std::string* value = options.value(name)) return *value;
  return fail("option " + name + " is required");
}

}  // namespace lomis::release
