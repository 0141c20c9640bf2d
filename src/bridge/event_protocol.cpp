/*
 * Defines how event targets are written as JSON, which registered targets an emitted target
 * reaches, which event names are accepted, and the JavaScript injected into pages. kKinds ties
 * each Kind to its JSON name and to whether it carries a label; both from_json and to_json read
 * it. Matching settles Any and App first and reads kLabelledMatches only for labelled kinds. The
 * scripts embed names as JSON string literals and work on properties of the page's window object.
 */
#include "bridge/event_protocol.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace lomis {
namespace {

using Kind = EventTarget::Kind;

struct KindName {
  Kind kind;
  const char* name;
  bool labelled;
};

constexpr std::array<KindName, 6> kKinds{{
    {Kind::any, "Any", false},
    {Kind::any_label, "AnyLabel", true},
    {Kind::app, "App", false},
    {Kind::window, "Window", true},
    {Kind::webview, "Webview", true},
    {Kind::webview_window, "WebviewWindow", true},
}};

const KindName& kind_entry(Kind kind) {
  // Every Kind value has a row in kKinds, so find_if never reaches the end here.
  return *std::find_if(kKinds.begin(), kKinds.end(), [&](const KindName& entry) { return entry.kind == kind; });
}

// For each given labelled kind, the registered kinds that receive it (same label needed).
// "Any" on either side and "App" are settled before this table is read.
struct LabelledMatch {
  Kind given;
  std::initializer_list<Kind> registered;
};

// For example, an event given to Window "main" reaches listeners registered as Window "main" or
// AnyLabel "main", but not Webview "main".
const std::array<LabelledMatch, 4> kLabelledMatches{{
    {Kind::any_label, {Kind::any_label, Kind::window, Kind::webview, Kind::webview_window}},
    {Kind::window, {Kind::any_label, Kind::window}},
    {Kind::webview, {Kind::any_label, Kind::webview}},
    {Kind::webview_window, {Kind::any_label, Kind::webview_window}},
}};

bool is_event_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
         c == ':' || c == '_';
}

// Serializing through the JSON library yields a quoted literal with quotes and backslashes
// escaped, ready to embed in a script.
std::string json_string(std::string_view text) { return to_json_text(OrderedJson(std::string(text))); }

}  // namespace

Result<EventTarget> EventTarget::from_json(const OrderedJson& value) {
  if (!value.is_object()) return fail("event target must be an object with a `kind`");
  auto kind = value.find("kind");
  if (kind == value.end()) return fail("event target is missing its `kind`");
  if (!kind->is_string()) return fail("event target `kind` must be a string");
  // get_ref is valid here because the string type was checked just above.
  const std::string& name = kind->get_ref<const std::string&>();
  auto entry = std::find_if(kKinds.begin(), kKinds.end(), [&](const KindName& one) { return name == one.name; });
  if (entry == kKinds.end()) {
    // Matching is case-sensitive, and the bad kind is echoed as JSON text, so "app" appears quoted
    // in the message.
    return fail("unknown event target kind " + to_json_text(*kind) +
                ", expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`");
  }
  EventTarget target{.kind = entry->kind, .label = {}};
  // Any and App keep an empty label even when the object carries one.
  if (!entry->labelled) return target;
  auto label = value.find("label");
  if (label == value.end()) return fail("event target `" + name + "` is missing its `label`");
  if (!label->is_string()) return fail("event target `label` must be a string");
  target.label = label->get<std::string>();
  return target;
}

OrderedJson EventTarget::to_json() const {
  const KindName& entry = kind_entry(kind);
  OrderedJson value{{"kind", entry.name}};
  // Unlabelled kinds write only their kind, as in {"kind":"App"}; labelled kinds always add the
  // label, even an empty one.
  if (entry.labelled) value["label"] = label;
  return value;
}

bool event_target_matches(const EventTarget& given, const EventTarget& registered) {
  // Any on either side matches, whatever the labels are.
  if (given.kind == Kind::any || registered.kind == Kind::any) return true;
  // App reaches only App listeners, apart from the Any listeners handled above.
  if (given.kind == Kind::app) return registered.kind == Kind::app;
  for (const LabelledMatch& match : kLabelledMatches) {
    if (match.given != given.kind) continue;
    const bool kind_matches = std::find(match.registered.begin(), match.registered.end(), registered.kind) !=
                              match.registered.end();
    return kind_matches && registered.label == given.label;
  }
  // Every Kind is handled above, so this line is reached only for a kind missing from the table.
  return false;
}

// An empty name passes, since all_of over no characters is true.
bool is_valid_event_name(std::string_view name) { return std::all_of(name.begin(), name.end(), is_event_name_char); }

std::string invalid_internal_event_name_text(std::string_view name) {
  return "only alphanumeric, '-', '/', ':', '_' permitted for event names: " + std::string(name);
}

// The store and its entry objects have no prototype, so event names such as "__proto__"
// or "constructor" are plain keys and never reach Object.prototype.
std::string listen_script(std::string_view event, uint32_t event_id, const EventTarget& target, uint32_t handler) {
  // On window, the store is defined non-enumerable, non-writable and non-configurable, so later
  // scripts reuse the same object. Each event entry is enumerable but not configurable. Listener
  // entries, keyed by the decimal id as a string, are configurable and can therefore be deleted.
  return "(() => {\n"
         "  const has = (object, key) => Object.prototype.hasOwnProperty.call(object, key);\n"
         "  if (!has(window, \"__internal_unstable_listeners_object_id__\")) {\n"
         "    Object.defineProperty(window, \"__internal_unstable_listeners_object_id__\", "
         "{value: Object.create(null)});\n"
         "  }\n"
         "  const store = window.__internal_unstable_listeners_object_id__;\n"
         "  const eventName = " +
         json_string(event) +
         ";\n"
         "  if (!has(store, eventName)) {\n"
         "    Object.defineProperty(store, eventName, {value: Object.create(null), enumerable: true});\n"
         "  }\n"
         "  Object.defineProperty(store[eventName], " +
         json_string(std::to_string(event_id)) +
         ", {\n"
         "    value: {target: " +
         to_json_text(target.to_json()) + ", handlerId: " + std::to_string(handler) +
         "},\n"
         "    configurable: true,\n"
         "    enumerable: true,\n"
         "  });\n"
         "})()";
}

std::string event_delivery_script(std::string_view event, std::string_view payload_json,
                                  const std::vector<uint32_t>& listener_ids) {
  // The ids become a JavaScript array literal; for example, ids 3 and 7 give "[3, 7]".
  std::string ids = "[";
  for (size_t i = 0; i < listener_ids.size(); ++i) {
    if (i > 0) ids += ", ";
    ids += std::to_string(listener_ids[i]);
  }
  ids += "]";
  // payload_json is inserted as-is, so it must already be serialized JSON. If the page has not set
  // its dispatch function, the script does nothing.
  return "(() => {\n"
         "  const dispatch = window.__internal_unstable_listeners_function_id__;\n"
         "  if (typeof dispatch === \"function\") {\n"
         "    dispatch({event: " +
         json_string(event) + ", payload: " + std::string(payload_json) + "}, " + ids +
         ");\n"
         "  }\n"
         "})()";
}

}  // namespace lomis
