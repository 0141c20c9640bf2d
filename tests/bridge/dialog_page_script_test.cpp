// The dialog group's page script under Node: window.alert and window.confirm as the page
// sees them when every dialog command is refused, and what they send.

#include <gtest/gtest.h>

#include <string>

#include "base/json.h"
#include "bridge/group_script_texts.h"
#include "node_script.h"

namespace lomis {
namespace {

// A bridge whose invoke records each call and rejects it with the refusal text, as the
// permission set does for the hosted page.
constexpr const char* kRefusingBridge = R"JS(
globalThis.window = globalThis;
const invoked = [];
const unhandled = [];
process.on("unhandledRejection", (reason) => unhandled.push(String(reason)));
window.__SHELL_INTERNALS__ = {
  invoke(cmd, args) {
    invoked.push([cmd, args]);
    return Promise.reject("Command " + cmd + " not allowed by ACL");
  },
};
)JS";

// Runs the script, then `body` (which may await and leaves its outcome in `result`).
Json run(const std::string& body) {
  const std::string program = std::string(kRefusingBridge) + "(0, eval)(" +
                              to_json_text(Json(std::string(group_script_texts::kDialogScript))) + ");\n" +
                              "let result = {};\n(async () => {\n" + body + "\n})().then(() => setTimeout(() => " +
                              "process.stdout.write(JSON.stringify({ invoked, result, unhandled })), 10));\n";
  node_script::Outcome outcome = node_script::run_node(program);
  EXPECT_EQ(outcome.exit_status, 0) << "node failed (is node installed?):\n" << outcome.output;
  Json parsed = Json::parse(outcome.output, nullptr, false);
  if (parsed.is_discarded()) ADD_FAILURE() << "node printed no JSON:\n" << outcome.output;
  return parsed;
}

TEST(DialogPageScript, AlertSendsItsTextAsAStringAndReturnsAtOnceWithNothing) {
  Json page = run(R"JS(
    result.returned = [window.alert("Saved"), window.alert(42), window.alert({ toString: () => "object" }), window.alert()]
        .map((value) => value === undefined ? "undefined" : value);
  )JS");
  EXPECT_EQ(page["result"]["returned"], Json::array({"undefined", "undefined", "undefined", "undefined"}));
  EXPECT_EQ(page["invoked"], Json::parse(R"([
    ["plugin:dialog|message", {"message": "Saved"}],
    ["plugin:dialog|message", {"message": "42"}],
    ["plugin:dialog|message", {"message": "object"}],
    ["plugin:dialog|message", {"message": ""}]
  ])"));
  // The refusal only reaches the console as an unhandled rejection.
  EXPECT_EQ(page["unhandled"].size(), 4u);
  EXPECT_EQ(page["unhandled"][0], "Command plugin:dialog|message not allowed by ACL");
}

TEST(DialogPageScript, ConfirmReturnsAPromiseThatRejectsAndThatABooleanTestTakesAsTrue) {
  Json page = run(R"JS(
    const answer = window.confirm("Delete 3 files?");
    result.isPromise = answer instanceof Promise;
    result.branch = answer ? "true branch" : "false branch";
    try {
      await answer;
      result.settled = "resolved";
    } catch (error) {
      result.settled = error;
    }
  )JS");
  EXPECT_EQ(page["result"]["isPromise"], true);
  EXPECT_EQ(page["result"]["branch"], "true branch");
  EXPECT_EQ(page["result"]["settled"], "Command plugin:dialog|confirm not allowed by ACL");
  EXPECT_EQ(page["invoked"], Json::parse(R"([["plugin:dialog|confirm", {"message": "Delete 3 files?"}]])"));
  EXPECT_EQ(page["unhandled"], Json::array());
}

}  // namespace
}  // namespace lomis
