/*
 * Provides the path command group. A table maps each command name to a function that reads the
 * call's arguments, runs a path operation and answers JSON. Only resolve_directory uses the
 * process environment, which is captured once when the group is built and shared by every later
 * call. resolve reads the current directory afresh on each call. The handler answers every name in
 * the table with a value or the error's message, and returns false for any other name.
 */
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "bridge/built_in_groups.h"
#include "bridge/command_table.h"
#include "bridge/group_script_texts.h"
#include "bridge/page_call.h"
#include "bridge/path_base_directories.h"
#include "bridge/path_environment.h"
#include "bridge/path_operations.h"

namespace lomis {

namespace {

constexpr const char* kTraversalReason = "cannot traverse directory, rewrite the path without the use of `../`";

// The argument must be an array of strings; the first non-string element rejects the whole call,
// e.g. ["a", 1] fails naming the key.
Result<std::vector<std::string>> string_list_argument(const CommandArgs& args, const std::string& key) {
  auto value = args.required(key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_array()) return std::unexpected(args.invalid(key, CommandArgs::invalid_type(**value, "a sequence")));
  std::vector<std::string> list;
  for (const OrderedJson& element : **value) {
    if (!element.is_string()) return std::unexpected(args.invalid(key, CommandArgs::invalid_type(element, "a string")));
    list.push_back(element.get<std::string>());
  }
  return list;
}

// Codes outside 1 to 23 are rejected here, so resolve_base_directory only ever sees valid
// enumerators.
Result<BaseDirectory> directory_argument(const CommandArgs& args) {
  auto code = args.u32("directory");
  if (!code) return std::unexpected(code.error());
  auto directory = base_directory_from_code(*code);
  if (!directory) {
    return std::unexpected(args.invalid("directory", "invalid value: integer `" + std::to_string(*code) +
                                                         "`, expected a base directory code from 1 to 23"));
  }
  return *directory;
}

Result<OrderedJson> resolve_directory(const PageCall& call, const PathEnvironment& environment) {
  CommandArgs args = call.args();
  auto directory = directory_argument(args);
  if (!directory) return std::unexpected(directory.error());
  auto path = args.optional_string("path");
  if (!path) return std::unexpected(path.error());
  // Any ".." segment rejects the subpath before the folder is looked up, e.g. "a/../b" fails even
  // though it would stay inside.
  if (*path && has_parent_traversal(**path)) return std::unexpected(args.invalid("path", kTraversalReason));
  // An empty identifier in the settings makes every App* directory answer unknown path.
  BaseDirectoryContext context{.environment = environment, .identifier = call.app.settings().identifier()};
  auto folder = resolve_base_directory(*directory, context);
  if (!folder) return std::unexpected(folder.error());
  // Without a subpath the folder is answered as resolved; with one, join_paths also normalizes,
  // e.g. "/h/Music" and "x/./y" give "/h/Music/x/y".
  if (!*path) return *folder;
  return join_paths({*folder, **path});
}

Result<OrderedJson> resolve(const PageCall& call, const PathEnvironment&) {
  auto paths = string_list_argument(call.args(), "paths");
  if (!paths) return std::unexpected(paths.error());
  std::error_code error;
  // Relative inputs are made absolute against the process's current directory at the time of the
  // call.
  std::filesystem::path current = std::filesystem::current_path(error);
  if (error) return fail("the current directory cannot be read: " + error.message());
  return resolve_paths(current.string(), *paths);
}

Result<OrderedJson> normalize(const PageCall& call, const PathEnvironment&) {
  auto path = call.args().string("path");
  if (!path) return std::unexpected(path.error());
  return normalize_path(*path);
}

Result<OrderedJson> join(const PageCall& call, const PathEnvironment&) {
  auto paths = string_list_argument(call.args(), "paths");
  if (!paths) return std::unexpected(paths.error());
  return join_paths(*paths);
}

Result<OrderedJson> dirname(const PageCall& call, const PathEnvironment&) {
  auto path = call.args().string("path");
  if (!path) return std::unexpected(path.error());
  return parent_path(*path);
}

Result<OrderedJson> extname(const PageCall& call, const PathEnvironment&) {
  auto path = call.args().string("path");
  if (!path) return std::unexpected(path.error());
  return path_extension(*path);
}

Result<OrderedJson> basename(const PageCall& call, const PathEnvironment&) {
  CommandArgs args = call.args();
  auto path = args.string("path");
  if (!path) return std::unexpected(path.error());
  auto ext = args.optional_string("ext");
  if (!ext) return std::unexpected(ext.error());
  // An absent ext removes no suffix.
  return path_basename(*path, ext->value_or(""));
}

Result<OrderedJson> is_absolute(const PageCall& call, const PathEnvironment&) {
  auto path = call.args().string("path");
  if (!path) return std::unexpected(path.error());
  return is_absolute_path(*path);
}

using PathCommand = Result<OrderedJson> (*)(const PageCall&, const PathEnvironment&);
struct PathCommandEntry {
  const char* name;
  PathCommand run;
};
// Each name must match the command part the page sends within this group.
constexpr PathCommandEntry kPathCommands[] = {
    {"resolve_directory", resolve_directory},
    {"resolve", resolve},
    {"normalize", normalize},
    {"join", join},
    {"dirname", dirname},
    {"extname", extname},
    {"basename", basename},
    {"is_absolute", is_absolute},
};

}  // namespace

CommandGroup path_group() {
  // Read once, as the application is built: the executable's path must be taken before an
  // update can replace the installed files.
  auto environment = std::make_shared<const PathEnvironment>(PathEnvironment::of_process());
  return CommandGroup{
      .name = kPathGroup,
      .initialize = nullptr,
      .handle =
          [environment](PageCall& call) {
            const PathCommandEntry* entry = find_command(kPathCommands, call.command);
            // Names not in the table are left unanswered here, and the group reports it did not
            // handle them.
            if (entry == nullptr) return false;
            auto answer = entry->run(call, *environment);
            if (answer) {
              call.resolve(*answer);
            } else {
              call.reject(answer.error());
            }
            return true;
          },
      .page_script = std::string(group_script_texts::kPathGroupScript),
      .own_scheme = {},
  };
}

}  // namespace lomis
