// The path group through the real call path, and its page script run under Node.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "bridge/bridge_scripts.h"
#include "bridge/bridge_script_texts.h"
#include "bridge/built_in_groups.h"
#include "bridge/group_script_texts.h"
#include "bridge/path_base_directories.h"
#include "group_call_fixture.h"
#include "node_script.h"

namespace lomis {
namespace {

using PathGroupTest = test_support::GroupCallTest;

// Resolves against the real process environment with the default platform; resolve_directory
// answers are expected to equal this, so the tests pass wherever they run.
std::string process_folder(BaseDirectory directory) {
  BaseDirectoryContext context{.environment = PathEnvironment::of_process(), .identifier = "com.lomis.desktop"};
  auto folder = resolve_base_directory(directory, context);
  return folder ? *folder : folder.error().message;
}

// Each command goes through the fixture's real call path under the "plugin:path|" prefix and must
// be admitted and answered as ok_json; directory 12 is temp, as a later test shows.
TEST_F(PathGroupTest, EveryCommandIsAdmittedAndServed) {
  const std::pair<const char*, OrderedJson> calls[] = {
      {"resolve_directory", {{"directory", 12}}},
      {"resolve", {{"paths", {"a"}}}},
      {"normalize", {{"path", "a/./b"}}},
      {"join", {{"paths", {"a", "b"}}}},
      {"dirname", {{"path", "/a/b"}}},
      {"extname", {{"path", "a.txt"}}},
      {"basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}},
      {"is_absolute", {{"path", "/a"}}},
  };
  for (const auto& [command, body] : calls) {
    auto answer = call(std::string("plugin:path|") + command, body);
    // ASSERT ends the test at the first command that gets no answer at all.
    ASSERT_TRUE(answer) << command;
    EXPECT_EQ(answer->kind, InvokeResponse::Kind::ok_json) << command << ": " << answer->json;
  }
}

// resolve starts from the working directory, so "a" then "../b" yields cwd + "/b"; normalize keeps
// a trailing slash, extname returns only the last extension without its dot, and a null ext leaves
// basename's suffix on.
TEST_F(PathGroupTest, AnswersOfTheOperations) {
  std::string current = std::filesystem::current_path().string();
  EXPECT_EQ(value_of(call("plugin:path|resolve", OrderedJson{{"paths", {"a", "../b"}}})), current + "/b");
  EXPECT_EQ(value_of(call("plugin:path|normalize", OrderedJson{{"path", "/a//b/../c/"}})), "/a/c/");
  EXPECT_EQ(value_of(call("plugin:path|join", OrderedJson{{"paths", {"/a/", "b"}}})), "/a/b");
  EXPECT_EQ(value_of(call("plugin:path|dirname", OrderedJson{{"path", "/a/b"}})), "/a");
  EXPECT_EQ(value_of(call("plugin:path|extname", OrderedJson{{"path", "a.tar.gz"}})), "gz");
  EXPECT_EQ(value_of(call("plugin:path|basename", OrderedJson{{"path", "/a/b.txt"}, {"ext", ".txt"}})), "b");
  EXPECT_EQ(value_of(call("plugin:path|basename", OrderedJson{{"path", "/a/b.txt"}, {"ext", nullptr}})), "b.txt");
  EXPECT_EQ(value_of(call("plugin:path|is_absolute", OrderedJson{{"path", "a"}})), false);
}

// Code 14 is app_data; a path given with it is normalized ("./logs//today.txt" becomes
// "logs/today.txt") before being joined on.
TEST_F(PathGroupTest, ResolveDirectoryUsesTheBundleIdentifierAndJoinsThePath) {
  EXPECT_EQ(value_of(call("plugin:path|resolve_directory", OrderedJson{{"directory", 14}})),
            process_folder(BaseDirectory::app_data));
  EXPECT_TRUE(process_folder(BaseDirectory::app_data).ends_with("/com.lomis.desktop"));
  EXPECT_EQ(value_of(call("plugin:path|resolve_directory",
                          OrderedJson{{"directory", 14}, {"path", "./logs//today.txt"}})),
            process_folder(BaseDirectory::app_data) + "/logs/today.txt");
  // An absolute path stays inside the directory.
  EXPECT_EQ(value_of(call("plugin:path|resolve_directory", OrderedJson{{"directory", 12}, {"path", "/etc/passwd"}})),
            process_folder(BaseDirectory::temp) + "/etc/passwd");
}

// Argument errors carry the prefix "invalid args `key` for command `name`: " before the reason,
// while operation errors such as dirname of "/" are bare text; any ".." is refused, whether alone
// or inside a longer path.
TEST_F(PathGroupTest, ErrorsAnswerWithTheirTexts) {
  struct Case {
    const char* command;
    OrderedJson body;
    const char* error;
  };
  const Case cases[] = {
      {"resolve_directory", {{"directory", 14}, {"path", "a/../../etc"}},
       "invalid args `path` for command `resolve_directory`: cannot traverse directory, rewrite the path without "
       "the use of `../`"},
      {"resolve_directory", {{"directory", 14}, {"path", ".."}},
       "invalid args `path` for command `resolve_directory`: cannot traverse directory, rewrite the path without "
       "the use of `../`"},
      {"resolve_directory", {{"directory", 24}},
       "invalid args `directory` for command `resolve_directory`: invalid value: integer `24`, expected a base "
       "directory code from 1 to 23"},
      {"resolve_directory", OrderedJson::object(),
       "invalid args `directory` for command `resolve_directory`: command resolve_directory missing required key "
       "directory"},
      {"dirname", {{"path", "/"}}, "path does not have a parent"},
      {"extname", {{"path", "/a/b"}}, "path does not have an extension"},
      {"basename", {{"path", "/"}}, "path does not have a basename"},
      {"join", {{"paths", "a"}},
       "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence"},
      {"resolve", {{"paths", {"a", 1}}},
       "invalid args `paths` for command `resolve`: invalid type: integer `1`, expected a string"},
      {"normalize", {{"path", 5}}, "invalid args `path` for command `normalize`: invalid type: integer `5`, expected a string"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(call(std::string("plugin:path|") + c.command, c.body)), c.error) << c.command << " " << c.body;
  }
  // A bytes payload instead of a JSON object fails on the first key the command needs.
  EXPECT_EQ(error_of(call("plugin:path|is_absolute", Bytes{1, 2})),
            "invalid args `path` for command `is_absolute`: command is_absolute expected a value for key path but "
            "the IPC call used a bytes payload");
}

// position returns names.size() for a missing group, so ASSERT_LT catches absence before the order
// check; each group must follow the one before it in the list.
TEST_F(PathGroupTest, ShellGroupsAreHeldInTheirOrderAndOnlyPathAddsAScript) {
  const std::vector<std::string>& names = app_->group_names();
  auto position = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  const char* order[] = {kPathGroup, kEventGroup, kAppGroup, kResourcesGroup, kImageGroup, kChannelGroup};
  for (size_t i = 1; i < std::size(order); ++i) {
    ASSERT_LT(position(order[i]), static_cast<long>(names.size())) << order[i];
    EXPECT_LT(position(order[i - 1]), position(order[i])) << order[i - 1] << " before " << order[i];
  }
  EXPECT_EQ(app_->group(kPathGroup)->page_script, group_script_texts::kPathGroupScript);
  // App, resources and image groups add no page script; only path's text is checked for equality.
  for (const char* name : {kAppGroup, kResourcesGroup, kImageGroup}) EXPECT_EQ(app_->group(name)->page_script, "");
}

// window is aliased to globalThis and both scripts are passed as JSON string literals to indirect
// eval, so they run at global scope exactly as written; the marker script must run first.
TEST(PathGroupScript, DefinesTheSeparatorsAsAFixedMemberOfPlugins) {
  std::string program = "globalThis.window = globalThis;\n";
  program += "(0, eval)(" + to_json_text(Json(std::string(bridge_script_texts::kMarkerScript))) + ");\n";
  program += "(0, eval)(" + to_json_text(Json(std::string(group_script_texts::kPathGroupScript))) + ");\n";
  // The probe reads the descriptor, then tries plain assignment, which a sloppy-mode script
  // ignores silently on a read-only property, and defineProperty, which throws on a
  // non-configurable one.
  program += R"JS(
const plugins = window.__SHELL_INTERNALS__.plugins;
const descriptor = Object.getOwnPropertyDescriptor(plugins, "path");
plugins.path = { sep: "\\" };
let redefined = true;
try { Object.defineProperty(plugins, "path", { value: {} }); } catch (e) { redefined = false; }
process.stdout.write(JSON.stringify({ path: plugins.path, writable: descriptor.writable,
                                      configurable: descriptor.configurable, redefined }));
)JS";
  // A nonzero exit status prints Node's output; stdout must hold only the JSON for the parse to
  // succeed.
  node_script::Outcome outcome = node_script::run_node(program);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.output;
  Json seen = Json::parse(outcome.output);
  // The assignment left the object the script defined in place, with sep "/" and delimiter ":".
  EXPECT_EQ(seen["path"], Json({{"sep", "/"}, {"delimiter", ":"}}));
  EXPECT_EQ(seen["writable"], false);
  EXPECT_EQ(seen["configurable"], false);
  EXPECT_EQ(seen["redefined"], false);
}

}  // namespace
}  // namespace lomis
