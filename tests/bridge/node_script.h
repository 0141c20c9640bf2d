#pragma once
// Runs a page script for real under Node with a small fake `window`, so a test checks what
// the page receives rather than the script's text. Node is required: without it the
// calling test fails.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "base/json.h"

namespace lomis::node_script {

// A window whose bridge records every runCallback call as [id, value] in `calls`;
// ArrayBuffers, at any depth, are recorded as {"arrayBuffer": [bytes]} so they survive JSON.
inline constexpr const char* kFakeWindow = R"JS(
globalThis.window = globalThis;
const calls = [];
const consoleErrors = [];
console.error = (...args) => consoleErrors.push(args.map(String).join(" "));
const record = (value) => JSON.parse(JSON.stringify(value === undefined ? null : value,
    (key, v) => v instanceof ArrayBuffer ? {arrayBuffer: Array.from(new Uint8Array(v))} : v));
window.__SHELL_INTERNALS__ = {
  runCallback(id, value) { calls.push([id, record(value)]); },
};
)JS";

struct Outcome {
  int exit_status = -1;
  std::string output;
};

// Writes `program` to a file and runs it with node; stdout and stderr together.
inline Outcome run_node(const std::string& program) {
  static int counter = 0;
  const auto path = std::filesystem::temp_directory_path() /
                    ("lomis_bridge_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".js");
  {
    std::ofstream file(path, std::ios::binary);
    file << program;
  }
  Outcome outcome;
  FILE* pipe = popen(("node " + path.string() + " 2>&1").c_str(), "r");
  if (pipe != nullptr) {
    char chunk[65536];
    size_t read = 0;
    while ((read = fread(chunk, 1, sizeof chunk, pipe)) > 0) outcome.output.append(chunk, read);
    const int status = pclose(pipe);
    outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::filesystem::remove(path);
  return outcome;
}

// Runs `setup` (more fake page state), then `script` as the page would evaluate it, and
// prints what the page saw: {"calls": [[id, value], ...], "consoleErrors": [...], "extra": <extra>}.
inline Json page_after(const std::string& script, const std::string& setup = "", const std::string& extra = "null") {
  const std::string program = std::string(kFakeWindow) + setup + "\n(0, eval)(" +
                              to_json_text(Json(script)) + ");\n" +
                              "setTimeout(() => process.stdout.write(JSON.stringify({calls, consoleErrors, "
                              "extra: (" + extra + ")})), 0);\n";
  Outcome outcome = run_node(program);
  EXPECT_EQ(outcome.exit_status, 0) << "node failed (is node installed?):\n" << outcome.output;
  try {
    return Json::parse(outcome.output);
  } catch (const Json::exception& error) {
    ADD_FAILURE() << "node printed no JSON: " << error.what() << "\n" << outcome.output;
    return Json();
  }
}

}  // namespace lomis::node_script
