/*
 * Answers the page's "app" group commands from the program's settings. kAppCommands maps each
 * command name to a function. The group's handler looks up the name and resolves the call with
 * that function's JSON. For an unknown name it returns false, so the caller reports the command as
 * not found.
 */
#include "bridge/built_in_groups.h"
#include "bridge/command_table.h"
#include "bridge/page_call.h"

namespace lomis {

namespace {

constexpr const char* kShellVersion = "2.11.2";

OrderedJson version(const AppSettings& settings) {
  // Falls back to the package version when the settings give none.
  return settings.version().value_or(settings.package().version.to_string());
}

// The product name if one is set, otherwise the package name.
OrderedJson name(const AppSettings& settings) { return settings.product_name().value_or(settings.package().name); }
OrderedJson shell_version(const AppSettings&) { return kShellVersion; }
OrderedJson identifier(const AppSettings& settings) { return settings.identifier(); }
// The program records no package kind; the other answers name other platforms' packages.
OrderedJson bundle_type(const AppSettings&) { return nullptr; }
OrderedJson supports_multiple_windows(const AppSettings&) { return true; }

using AppQuery = OrderedJson (*)(const AppSettings&);
struct AppCommandEntry {
  const char* name;
  AppQuery answer;
};
constexpr AppCommandEntry kAppCommands[] = {
    {"version", version},
    {"name", name},
    {"shell_version", shell_version},
    {"identifier", identifier},
    {"bundle_type", bundle_type},
    {"supports_multiple_windows", supports_multiple_windows},
};

}  // namespace

CommandGroup app_group() {
  return CommandGroup{
      .name = kAppGroup,
      .initialize = nullptr,
      .handle =
          [](PageCall& call) {
            const AppCommandEntry* entry = find_command(kAppCommands, call.command);
            // Returning false leaves the answer to the caller; dispatch in call_path turns it into
            // a not-found rejection.
            if (entry == nullptr) return false;
            call.resolve(entry->answer(call.app.settings()));
            return true;
          },
      .page_script = {},
      .own_scheme = {},
  };
}

}  // namespace lomis
