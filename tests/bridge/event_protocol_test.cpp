/*
 * Checks the event protocol as the page and the shell exchange it: event targets read from JSON
 * and written back, the rule that decides whether an event sent to one target reaches a listener
 * registered with another, the characters an event name may hold, and the page scripts that
 * register listeners and deliver events. The script tests run the generated JavaScript through
 * node_script's page_after and compare what the page recorded: runCallback calls, console errors
 * and the value of a probe expression under "extra". Failed parses are compared by their exact
 * message text, so any change to the wording in from_json shows up here.
 */
#include "bridge/event_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "node_script.h"

namespace lomis {
namespace {

using Kind = EventTarget::Kind;
using node_script::page_after;

// Each text uses the exact key order and spelling that to_json produces, so reading it and writing
// it back must give the same bytes; labels appear only on the four kinds that carry one.
TEST(EventTargetJson, EveryKindRoundTrips) {
  const char* texts[] = {
      R"({"kind":"Any"})",
      R"({"kind":"AnyLabel","label":"main"})",
      R"({"kind":"App"})",
      R"({"kind":"Window","label":"window-2"})",
      R"({"kind":"Webview","label":"main"})",
      R"({"kind":"WebviewWindow","label":"main"})",
  };
  for (const char* text : texts) {
    Result<EventTarget> target = EventTarget::from_json(OrderedJson::parse(text));
    // The parser's message is printed only on failure, to show why a text was refused.
    ASSERT_TRUE(target) << text << ": " << target.error().message;
    EXPECT_EQ(to_json_text(target->to_json()), text);
  }
}

TEST(EventTargetJson, ReadsKindAndLabel) {
  // The keys come in the opposite order from to_json's output, so reading must not depend on key
  // order.
  Result<EventTarget> window = EventTarget::from_json(OrderedJson::parse(R"({"label":"w","kind":"Window"})"));
  ASSERT_TRUE(window);
  EXPECT_EQ(*window, (EventTarget{Kind::window, "w"}));
  // A label on a kind that has none is ignored rather than refused.
  Result<EventTarget> app = EventTarget::from_json(OrderedJson::parse(R"({"kind":"App","label":"w"})"));
  ASSERT_TRUE(app);
  EXPECT_EQ(*app, (EventTarget{Kind::app, ""}));
}

TEST(EventTargetJson, MalformedTargetsAreNamed) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Each case breaks one rule, and the expected text shows which check fires: lowercase "any" is
  // refused because kind names match with case, and a null label counts as the wrong type rather
  // than as missing.
  const Case cases[] = {
      {R"("Any")", "event target must be an object with a `kind`"},
      {R"({"label":"main"})", "event target is missing its `kind`"},
      {R"({"kind":1})", "event target `kind` must be a string"},
      {R"({"kind":"any"})",
       "unknown event target kind \"any\", expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, "
       "`WebviewWindow`"},
      {R"({"kind":"Window"})", "event target `Window` is missing its `label`"},
      {R"({"kind":"AnyLabel"})", "event target `AnyLabel` is missing its `label`"},
      {R"({"kind":"Webview","label":null})", "event target `label` must be a string"},
  };
  for (const Case& one : cases) {
    Result<EventTarget> target = EventTarget::from_json(OrderedJson::parse(one.text));
    ASSERT_FALSE(target) << one.text;
    EXPECT_EQ(target.error().message, one.error) << one.text;
  }
}

// Rows: the target an event is sent to; columns: the target a listener registered with,
// both with the same label. Order: Any, AnyLabel, App, Window, Webview, WebviewWindow.
TEST(EventTargetMatching, FollowsTheTable) {
  // Same order as the rows and columns of the table below; the loop indices select from this
  // array.
  const Kind kinds[] = {Kind::any, Kind::any_label, Kind::app, Kind::window, Kind::webview, Kind::webview_window};
  const bool table[6][6] = {
      {1, 1, 1, 1, 1, 1},  // Any
      {1, 1, 0, 1, 1, 1},  // AnyLabel
      {1, 0, 1, 0, 0, 0},  // App
      {1, 1, 0, 1, 0, 0},  // Window
      {1, 1, 0, 0, 1, 0},  // Webview
      {1, 1, 0, 0, 0, 1},  // WebviewWindow
  };
  // Any and App never carry a label, which matches what from_json yields for them, so the targets
  // built here compare equal to parsed ones.
  auto target = [](Kind kind, const char* label) {
    const bool labelled = kind != Kind::any && kind != Kind::app;
    return EventTarget{kind, labelled ? label : ""};
  };
  for (int given = 0; given < 6; ++given) {
    for (int registered = 0; registered < 6; ++registered) {
      const EventTarget sent = target(kinds[given], "main");
      EXPECT_EQ(event_target_matches(sent, target(kinds[registered], "main")), table[given][registered])
          << to_json_text(sent.to_json()) << " to " << to_json_text(target(kinds[registered], "main").to_json());
      // Another label only matters when both sides carry one.
      const EventTarget other = target(kinds[registered], "other");
      // A different label still matches when the sent side is Any (index 0), the registered side
      // is Any, or the registered kind has no label, which here is only App. For example, Window
      // "main" sent to a Window "other" listener gives false, while Any sent to that listener
      // gives true.
      const bool label_free = given == 0 || registered == 0 || other.label.empty();
      EXPECT_EQ(event_target_matches(sent, other), label_free && table[given][registered])
          << to_json_text(sent.to_json()) << " to " << to_json_text(other.to_json());
    }
  }
}

TEST(EventNames, OnlyTheAllowedCharacters) {
  // Letters, digits, `-`, `/`, `:` and `_` may come in any order, and a single character is
  // enough.
  for (const char* name : {"deep-link://new-url", "shell://window-resized", "a_b/C:9", "x"}) {
    EXPECT_TRUE(is_valid_event_name(name)) << name;
  }
  // Each name holds one character outside the allowed set, including non-ASCII bytes and control
  // characters.
  for (const char* name : {"with space", "dot.name", "caf\xC3\xA9", "quote\"", "new\nline", "star*", "tab\t"}) {
    EXPECT_FALSE(is_valid_event_name(name)) << name;
  }
  // The two refusal texts are worded differently; the internal one appends the offending name
  // after a colon.
  EXPECT_EQ(std::string(kInvalidEventNameText),
            "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  EXPECT_EQ(invalid_internal_event_name_text("bad name"),
            "only alphanumeric, '-', '/', ':', '_' permitted for event names: bad name");
}

// The page's dispatch as the bridge core defines it: each id that has an entry in the
// listener store gets the record with its id, through runCallback.
const std::string kDispatch = R"JS(
const dispatched = [];
Object.defineProperty(window, "__internal_unstable_listeners_function_id__", {value: (eventData, ids) => {
  dispatched.push([eventData, ids]);
  const entries = window.__internal_unstable_listeners_object_id__[eventData.event];
  for (const id of ids) {
    if (entries && entries[id]) {
      window.__SHELL_INTERNALS__.runCallback(entries[id].handlerId, {...eventData, id});
    }
  }
}});
)JS";

// Listeners for one event name share an entry keyed by that name, each stored under its own id.
// "__proto__" is used as an event name to check that it becomes an ordinary key. Delivery to ids 2
// and 9 reaches only handler 502, because id 9 was never registered and kDispatch skips ids that
// have no entry.
TEST(EventScripts, ListenersRegisteredThenDeliveredReachTheirHandlers) {
  const std::string script =
      listen_script("deep-link://new-url", 1, EventTarget{Kind::any, ""}, 501) + ";\n" +
      listen_script("deep-link://new-url", 2, EventTarget{Kind::window, "main"}, 502) + ";\n" +
      listen_script("__proto__", 3, EventTarget{Kind::app, ""}, 503) + ";\n" +
      event_delivery_script("deep-link://new-url", R"(["lomis://open?x='1'"])", {2, 9}) + ";\n" +
      event_delivery_script("__proto__", "null", {3});
  // Copies the store into plain objects so the probe's value can be serialised and compared.
  const std::string store = R"JS((() => {
    const store = window.__internal_unstable_listeners_object_id__;
    // No prototype here either, or "__proto__" would set one instead of naming a key.
    const out = Object.create(null);
    for (const name of Object.keys(store)) out[name] = Object.fromEntries(Object.entries(store[name]));
    return out;
  })())JS";
  // The script runs with kDispatch defined, and the store expression's value is reported under
  // "extra".
  Json page = page_after(script, kDispatch, store);
  EXPECT_EQ(page["extra"], Json::parse(R"({
    "deep-link://new-url": {
      "1": {"target": {"kind": "Any"}, "handlerId": 501},
      "2": {"target": {"kind": "Window", "label": "main"}, "handlerId": 502}},
    "__proto__": {"3": {"target": {"kind": "App"}, "handlerId": 503}}
  })"));
  // Each recorded call pairs a handler id with the record, which gains the listener id next to
  // event and payload; the payload string with single quotes arrives unchanged.
  EXPECT_EQ(page["calls"], Json::parse(R"([
    [502, {"event": "deep-link://new-url", "payload": ["lomis://open?x='1'"], "id": 2}],
    [503, {"event": "__proto__", "payload": null, "id": 3}]
  ])"));
}

// Listening twice with the same event and id replaces the entry, so handlerId reads 11. Entries
// can be deleted, but assigning to the store's global still leaves it an object.
TEST(EventScripts, EntriesCanBeRemovedButTheStoreCannotBeReplaced) {
  const std::string script = listen_script("saved", 4, EventTarget{Kind::app, ""}, 10) + ";\n" +
                             listen_script("saved", 4, EventTarget{Kind::any, ""}, 11);
  const std::string probe = R"JS((() => {
    const entries = window.__internal_unstable_listeners_object_id__.saved;
    const redefined = entries[4].handlerId;
    const removed = delete entries[4];
    window.__internal_unstable_listeners_object_id__ = "replaced";
    return {redefined, removed, left: Object.keys(entries),
            storeKept: typeof window.__internal_unstable_listeners_object_id__ === "object"};
  })())JS";
  // No dispatch setup is passed, since only the store is probed.
  Json page = page_after(script, "", probe);
  EXPECT_EQ(page["extra"], Json::parse(R"({"redefined": 11, "removed": true, "left": [], "storeKept": true})"));
}

TEST(EventScripts, DeliveryWithoutADispatchFunctionDoesNothing) {
  // A script that threw would make node fail, and page_after with it.
  Json page = page_after(event_delivery_script("saved", "{\"a\":1}", {1}));
  // Both lists empty means the script neither reached runCallback nor logged through
  // console.error.
  EXPECT_EQ(page["calls"], Json::array());
  EXPECT_EQ(page["consoleErrors"], Json::array());
}

}  // namespace
}  // namespace lomis
