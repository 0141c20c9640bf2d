// The page's link-click script, run for real under Node with a small fake page: which clicks
// leave the web view for the desktop and which stay.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../bridge/node_script.h"
#include "base/json.h"
#include "config/opener_group.h"

namespace lomis {
namespace {

// A fake page: DOM nodes, the window's listeners, and a bridge that records invocations.
// `click(c)` plays one click as the browser would dispatch it to the bubbling listeners.
constexpr const char* kFakePage = R"JS(
globalThis.window = globalThis;
class Node { constructor(nodeName) { this.nodeName = nodeName; } }
globalThis.Node = Node;
const listeners = [];
window.addEventListener = (type, listener, options) => listeners.push({ type, listener, options });
const invoked = [];
window.__SHELL_INTERNALS__ = { invoke(cmd, args) { invoked.push({ cmd, args }); return Promise.resolve(null); } };

function click(c) {
  const link = new Node(c.nodeName === undefined ? "A" : c.nodeName);
  link.href = c.href;
  link.target = c.target === undefined ? "" : c.target;
  const span = new Node("SPAN");
  const body = new Node("BODY");
  const path = c.noLink ? [span, body, window] : c.inner ? [span, link, body, window] : [link, body, window];
  const event = {
    defaultPrevented: !!c.prevented, button: c.button === undefined ? 0 : c.button,
    metaKey: !!c.meta, altKey: !!c.alt, ctrlKey: !!c.ctrl, shiftKey: !!c.shift,
    composedPath: () => path,
    preventDefault() { this.defaultPrevented = true; this.preventedByScript = true; },
  };
  invoked.length = 0;
  let thrown = null;
  for (const entry of listeners) {
    if (entry.type !== "click") continue;
    try { entry.listener.call(window, event); } catch (error) { thrown = String(error); }
  }
  return { opened: invoked.map((i) => [i.cmd, i.args]), prevented: !!event.preventedByScript, thrown };
}
)JS";

// One scripted click with its name for the failure trace. The click field uses the options that
// click(c) reads: href, target, nodeName, button, modifier flags, prevented, inner and noLink.
struct Click {
  const char* name;
  // The click's fields as JSON (see click(c) above).
  const char* click;
  // The URL handed to open_url, or "" when the click stays in the web view.
  const char* opened;
};

// A plain click on a link without a target stays. Shift or Control sends it out, and so does a
// _blank target, but only for http, https, mailto and tel. Command, Option, a non-primary button
// or an earlier preventDefault keep it in. The opened URL is the parsed form: the space becomes
// %20 and a bare host gains "/".
TEST(OpenerLinkScript, ClicksThatLeaveTheWebViewAndClicksThatStay) {
  const std::vector<Click> clicks = {
      {"ordinary link", R"({"href": "https://example.com/"})", ""},
      {"ordinary link with Shift", R"({"href": "https://example.com/", "shift": true})", "https://example.com/"},
      {"ordinary link with Control", R"({"href": "https://example.com/", "ctrl": true})", "https://example.com/"},
      {"_blank https", R"({"href": "https://example.com/a b", "target": "_blank"})", "https://example.com/a%20b"},
      {"_blank http", R"({"href": "http://example.com", "target": "_blank"})", "http://example.com/"},
      {"_blank mailto", R"({"href": "mailto:someone@example.com", "target": "_blank"})", "mailto:someone@example.com"},
      {"_blank tel", R"({"href": "tel:+41440000000", "target": "_blank"})", "tel:+41440000000"},
      {"_self with Shift", R"({"href": "https://example.com/", "target": "_self", "shift": true})", "https://example.com/"},
      {"_blank file", R"({"href": "file:///etc/hosts", "target": "_blank"})", ""},
      {"_blank javascript", R"J({"href": "javascript:alert(1)", "target": "_blank"})J", ""},
      {"_blank ftp with Shift", R"({"href": "ftp://example.com/", "target": "_blank", "shift": true})", ""},
      {"_blank with Command", R"({"href": "https://example.com/", "target": "_blank", "meta": true})", ""},
      {"_blank with Option", R"({"href": "https://example.com/", "target": "_blank", "alt": true})", ""},
      {"_blank with the middle button", R"({"href": "https://example.com/", "target": "_blank", "button": 1})", ""},
      {"_blank already prevented by the page", R"({"href": "https://example.com/", "target": "_blank", "prevented": true})",
       ""},
      {"a span inside a _blank link", R"({"href": "https://example.com/in", "target": "_blank", "inner": true})",
       "https://example.com/in"},
      {"an SVG link (lower-case name)", R"({"nodeName": "a", "href": "https://example.com/svg", "target": "_blank"})",
       "https://example.com/svg"},
      {"no link in the path", R"({"href": "https://example.com/", "target": "_blank", "noLink": true})", ""},
      {"an empty href", R"({"href": "", "target": "_blank"})", ""},
      {"an href that is no URL", R"({"href": {}, "target": "_blank"})", ""},
  };
  std::string calls = "[";
  // This builds one JavaScript array expression such as "[click({...}),click({...})]". Once the
  // first call is appended the text is longer than "[", so each later call gets a leading comma.
  for (const Click& c : clicks) calls += std::string(calls.size() > 1 ? "," : "") + "click(" + c.click + ")";
  calls += "]";
  // The page's script runs inside the fake page, then the extra expression is evaluated. Its value
  // comes back under "extra".
  Json page = node_script::page_after(open_links_script(), kFakePage,
                                      "{ results: " + calls + ", listeners: listeners.map((l) => [l.type, l.options]) }");
  ASSERT_TRUE(page.is_object()) << page.dump();
  // One listener for clicks, in the bubbling phase.
  EXPECT_EQ(page["extra"]["listeners"], Json::parse(R"([["click", null]])"));
  const Json& results = page["extra"]["results"];
  ASSERT_EQ(results.size(), clicks.size());
  for (size_t i = 0; i < clicks.size(); ++i) {
    SCOPED_TRACE(clicks[i].name);
    const Json& result = results[i];
    // No listener threw while handling the click.
    EXPECT_EQ(result["thrown"], nullptr);
    if (std::string(clicks[i].opened).empty()) {
      EXPECT_EQ(result["opened"], Json::array());
      // "prevented" is set only through preventDefault, so the case that was already prevented by
      // the page still reads false here.
      EXPECT_FALSE(result["prevented"].get<bool>());
    } else {
      // A click that leaves invokes exactly one open_url, with the parsed URL, and cancels the web
      // view's own navigation.
      EXPECT_EQ(result["opened"], Json::array({Json::array({"plugin:opener|open_url", {{"url", clicks[i].opened}}})}));
      EXPECT_TRUE(result["prevented"].get<bool>());
    }
  }
}

}  // namespace
}  // namespace lomis
