// The window group's drag-region script and the web view group's print replacement, run
// under Node against a small fake DOM: which presses count as the window's title bar, and
// what reaches the bridge.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "bridge/window_script_texts.h"
#include "node_script.h"

namespace lomis {
namespace {

// A fake DOM: el(tag, attributes, parent) makes an element; press(target, type, detail, x)
// dispatches a mouse event along the element's ancestors, as composedPath reports them.
constexpr const char* kFakeDom = R"JS(
globalThis.window = globalThis;
const invoked = [];
const marker = Promise.resolve("answer");
window.__SHELL_INTERNALS__ = { invoke(cmd) { invoked.push(cmd); return cmd === "plugin:webview|print" ? marker : Promise.reject("refused"); } };
class Element {
  constructor(tag, attrs, parent) { this.tagName = tag; this.attrs = attrs || {}; this.parent = parent || null; }
  hasAttribute(name) { return Object.prototype.hasOwnProperty.call(this.attrs, name); }
  getAttribute(name) { return this.hasAttribute(name) ? this.attrs[name] : null; }
}
globalThis.Element = Element;
const listeners = {};
globalThis.document = { addEventListener(type, fn) { (listeners[type] = listeners[type] || []).push(fn); } };
const el = (tag, attrs, parent) => new Element(tag, attrs, parent);
const press = (target, type, detail, x = 5, button = 0) => {
  const path = [];
  for (let e = target; e; e = e.parent) path.push(e);
  path.push(document, window);
  const event = { type, button, detail, clientX: x, clientY: 7, prevented: false, composedPath: () => path,
                  preventDefault() { this.prevented = true; }, stopPropagation() {} };
  for (const fn of listeners[type] || []) fn(event);
  return event;
};
)JS";

// Runs `body` after the script; `body` leaves its outcome in `result`.
Json run(const std::string& script, const std::string& body) {
  // The script is passed as a JSON string, so its quotes and newlines survive, and it goes through
  // indirect eval, so it runs in global scope like a page script. The result is printed from a
  // timer, so settled promises and their handlers run before invoked and result are written.
  std::string program = std::string(kFakeDom) + "(0, eval)(" + to_json_text(Json(script)) + ");\nlet result = null;\n" +
                        body + "\nsetTimeout(() => process.stdout.write(JSON.stringify({ invoked, result })), 0);\n";
  node_script::Outcome outcome = node_script::run_node(program);
  // A nonzero exit fails the test and shows Node's output, so a missing Node or a script error is
  // visible.
  EXPECT_EQ(outcome.exit_status, 0) << "node failed (is node installed?):\n" << outcome.output;
  // Parsing without exceptions returns a discarded value on bad text, which is then reported as a
  // failure instead of a throw.
  Json parsed = Json::parse(outcome.output, nullptr, false);
  if (parsed.is_discarded()) ADD_FAILURE() << "node printed no JSON:\n" << outcome.output;
  return parsed;
}

// The attribute on the pressed element itself counts with any value except "false". On an
// ancestor, only "deep" counts. An element that carries "false" stops the search before an
// ancestor's "deep".
TEST(DragRegionScript, APressStartsADragOnlyInsideADragRegion) {
  struct Case {
    const char* dom;  // builds `target`
    bool drag;
  };
  const std::vector<Case> cases = {
      {"const target = el('DIV', {'data-shell-drag-region': ''});", true},
      {"const target = el('DIV', {'data-shell-drag-region': 'true'});", true},
      {"const target = el('SPAN', {}, el('DIV', {'data-shell-drag-region': ''}));", false},
      {"const target = el('SPAN', {}, el('DIV', {'data-shell-drag-region': 'true'}));", false},
      {"const target = el('SPAN', {}, el('DIV', {'data-shell-drag-region': 'deep'}));", true},
      {"const target = el('SPAN', {}, el('DIV', {}, el('DIV', {'data-shell-drag-region': 'deep'})));", true},
      {"const target = el('SPAN', {'data-shell-drag-region': 'false'}, el('DIV', {'data-shell-drag-region': 'deep'}));", false},
      {"const target = el('SPAN', {}, el('DIV', {}));", false},
      // Controls stay controls, unless they carry the attribute themselves.
      {"const target = el('BUTTON', {}, el('DIV', {'data-shell-drag-region': 'deep'}));", false},
      {"const target = el('SPAN', {}, el('A', {}, el('DIV', {'data-shell-drag-region': 'deep'})));", false},
      {"const target = el('A', {'data-shell-drag-region': ''}, el('DIV', {}));", true},
      {"const target = el('SPAN', {tabindex: '0'}, el('DIV', {'data-shell-drag-region': 'deep'}));", false},
      {"const target = el('SPAN', {tabindex: '-1'}, el('DIV', {'data-shell-drag-region': 'deep'}));", true},
      {"const target = el('SPAN', {contenteditable: ''}, el('DIV', {'data-shell-drag-region': 'deep'}));", false},
      {"const target = el('SPAN', {contenteditable: 'false'}, el('DIV', {'data-shell-drag-region': 'deep'}));", true},
      {"const target = el('SPAN', {role: 'switch'}, el('DIV', {'data-shell-drag-region': 'deep'}));", false},
      {"const target = el('SPAN', {role: 'heading'}, el('DIV', {'data-shell-drag-region': 'deep'}));", true},
  };
  for (const Case& c : cases) {
    // A detail of 1 is the first press of a click, the one that can start a drag.
    Json outcome = run(std::string(window_script_texts::kDragRegionScript),
                       std::string(c.dom) + "result = press(target, 'mousedown', 1).prevented;");
    // A press in a region must invoke start_dragging exactly once, and any other press must invoke
    // nothing.
    Json expected = c.drag ? Json::array({"plugin:window|start_dragging"}) : Json::array();
    EXPECT_EQ(outcome["invoked"], expected) << c.dom;
    EXPECT_EQ(outcome["result"], c.drag) << "the press's default action is prevented only in a region: " << c.dom;
  }
}

TEST(DragRegionScript, ADoubleClickTogglesMaximizeWhenReleasedWhereItWentDown) {
  struct Case {
    const char* presses;
    Json invoked;
  };
  const std::string toggle = "plugin:window|internal_toggle_maximize";
  const std::string drag = "plugin:window|start_dragging";
  // The first case is a full double click: only the detail-1 press starts a drag, and the detail-2
  // release toggles. A release at x 6 after a press at 5 does nothing, as do a release with no
  // press, the right button (button 2) and a triple click (detail 3).
  const std::vector<Case> cases = {
      {"press(t, 'mousedown', 1); press(t, 'mouseup', 1); press(t, 'mousedown', 2); press(t, 'mouseup', 2);",
       Json::array({drag, toggle})},
      {"press(t, 'mousedown', 2); press(t, 'mouseup', 2, 6);", Json::array()},
      {"press(t, 'mouseup', 2);", Json::array()},
      {"press(t, 'mousedown', 2, 5, 2); press(t, 'mouseup', 2, 5, 2);", Json::array()},
      {"press(t, 'mousedown', 3); press(t, 'mouseup', 3);", Json::array()},
      // The remembered press is used once.
      {"press(t, 'mousedown', 2); press(t, 'mouseup', 2); press(t, 'mouseup', 2);", Json::array({toggle})},
  };
  for (const Case& c : cases) {
    // The target carries the attribute itself with an empty value, so every press lands in a
    // region.
    Json outcome = run(std::string(window_script_texts::kDragRegionScript),
                       std::string("const t = el('DIV', {'data-shell-drag-region': ''});") + c.presses);
    EXPECT_EQ(outcome["invoked"], c.invoked) << c.presses;
  }
}

TEST(PrintReplacementScript, PrintInvokesTheWebviewPrintCommandAndReturnsItsPromise) {
  // The fake invoke resolves only for the print command. Comparing identity with marker checks
  // that print returns the invoke's own promise.
  Json outcome = run(std::string(window_script_texts::kPrintReplacementScript),
                     "result = window.print() === marker;");
  EXPECT_EQ(outcome["invoked"], Json::array({"plugin:webview|print"}));
  EXPECT_EQ(outcome["result"], true);
}

}  // namespace
}  // namespace lomis
