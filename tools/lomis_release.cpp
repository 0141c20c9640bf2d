// lomis-release: keys, signatures, update archives and release manifests for
// LOMIS Desktop. The key and signature files are minisign's, so either tool
// can read what the other wrote.

#include <cstdio>
#include <string>
#include <vector>

#include "lomis_release_command.h"

namespace {

using lomis::release::Command;

// A command that runs and fails exits with 1. Usage mistakes exit with 2, so scripts can tell the
// two apart.
constexpr int kFailure = 1;
constexpr int kUsageError = 2;

// The command list is rebuilt on every call, and its order is the order of the help listing.
std::vector<Command> all_commands() {
  return {lomis::release::keygen_command(), lomis::release::sign_command(), lomis::release::verify_command(),
          lomis::release::pack_command(), lomis::release::manifest_command()};
}

void print_tool_help(std::FILE* stream) {
  std::fprintf(stream, "Usage: lomis-release COMMAND [OPTIONS]\n\nCommands:\n");
  for (const auto& command : all_commands()) {
    // The name is padded to nine columns so the summaries line up. The summary is printed with %.*
    // from its data and size, since it is not a C string.
    std::fprintf(stream, "  %-9s %.*s\n", std::string(command.name).c_str(), static_cast<int>(command.summary.size()),
                 command.summary.data());
  }
  std::fprintf(stream, "\nRun 'lomis-release COMMAND --help' for the options of a command.\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // With no arguments, the overview goes to stderr and the exit is a usage error; help asked for
  // explicitly goes to stdout with exit 0.
  if (arguments.empty()) {
    print_tool_help(stderr);
    return kUsageError;
  }
  if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
    print_tool_help(stdout);
    return 0;
  }
  for (const auto& command : all_commands()) {
    if (command.name != arguments[0]) continue;
    const std::string name(command.name);
    // Options are parsed before --help is checked, so an invalid option given with --help still
    // reports the usage error.
    auto options = lomis::release::parse_options({arguments.begin() + 1, arguments.end()}, command.options);
    if (!options) {
      std::fprintf(stderr, "lomis-release %s: %s\nRun 'lomis-release %s --help' for its options.\n", name.c_str(),
                   options.error().message.c_str(), name.c_str());
      return kUsageError;
    }
    if (options->help) {
      std::fwrite(command.help.data(), 1, command.help.size(), stdout);
      return 0;
    }
    // run is reached only with valid options, and its failure message is printed after the command
    // name.
    auto done = command.run(*options);
    if (!done) {
      std::fprintf(stderr, "lomis-release %s: %s\n", name.c_str(), done.error().message.c_str());
      return kFailure;
    }
    return 0;
  }
  // Reached only when no command name matched the first argument.
  std::fprintf(stderr, "lomis-release: unknown command '%s'\n\n", arguments[0].c_str());
  print_tool_help(stderr);
  return kUsageError;
}
