/*
 * Builds the scripts injected into every web view from embedded JavaScript texts. Per-view values
 * are JSON-encoded and put in place of named slot identifiers in one left-to-right pass.
 * Compile-time checks require each slot to appear exactly once in its text. The bridge core is
 * joined from fixed parts, optionally preceded by the prototype-freezing script.
 */
#include "bridge/bridge_scripts.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "bridge/bridge_script_texts.h"
#include "bridge/channel_protocol.h"

namespace lomis {
namespace {

namespace texts = bridge_script_texts;

// Bare identifiers in the .js files, so the files stay valid JavaScript as written.
constexpr std::string_view kInvokeKeySlot = "__LOMIS_INVOKE_KEY__";
constexpr std::string_view kOsNameSlot = "__LOMIS_OS_NAME__";
constexpr std::string_view kChannelFetchCommandSlot = "__LOMIS_CHANNEL_FETCH_COMMAND__";
constexpr std::string_view kWindowLabelSlot = "__LOMIS_WINDOW_LABEL__";
constexpr std::string_view kWebviewLabelSlot = "__LOMIS_WEBVIEW_LABEL__";

// Counts non-overlapping matches; it is constexpr so the static_asserts below can check the
// embedded texts.
constexpr std::size_t occurrences(std::string_view text, std::string_view slot) {
  std::size_t count = 0;
  for (std::size_t at = text.find(slot); at != std::string_view::npos; at = text.find(slot, at + slot.size())) {
    ++count;
  }
  return count;
}

// If a slot in a .js file is renamed or repeated, the build fails instead of leaving the value out
// or putting it in twice.
static_assert(occurrences(texts::kTransportScript, kInvokeKeySlot) == 1);
static_assert(occurrences(texts::kTransportScript, kOsNameSlot) == 1);
static_assert(occurrences(texts::kTransportScript, kChannelFetchCommandSlot) == 1);
static_assert(occurrences(texts::kMetadataScript, kWindowLabelSlot) == 1);
static_assert(occurrences(texts::kMetadataScript, kWebviewLabelSlot) == 1);

struct Slot {
  std::string_view name;
  std::string value;
};

// A JSON string literal is also a valid JavaScript string literal, so quotes and backslashes in a
// value cannot end it early.
std::string json_string(std::string_view text) { return to_json_text(Json(std::string(text))); }

// One pass over the script text: a value that happens to contain a slot's name is never
// looked at again, so no value can smuggle another into the script.
std::string fill_slots(std::string_view text, const std::vector<Slot>& slots) {
  std::string filled;
  std::size_t from = 0;
  while (true) {
    std::size_t nearest = std::string_view::npos;
    const Slot* found = nullptr;
    for (const Slot& slot : slots) {
      const std::size_t at = text.find(slot.name, from);
      // On a tie the slot listed first wins, because only a strictly smaller position replaces the
      // current one.
      if (at < nearest) {
        nearest = at;
        found = &slot;
      }
    }
    // No slot occurs after `from` any more.
    if (found == nullptr) break;
    filled.append(text.substr(from, nearest - from));
    filled.append(found->value);
    // The search resumes after the slot's name in the original text, never in the filled output.
    from = nearest + found->name.size();
  }
  filled.append(text.substr(from));
  return filled;
}

std::string bridge_core_script(bool frozen_prototypes) {
  std::string core;
  // Placed first so the freezing runs before any of the core parts.
  if (frozen_prototypes) {
    core.append(texts::kFreezePrototypeScript).append("\n");
  }
  for (std::string_view part : {texts::kPatternScript, texts::kDispatcherScript, texts::kCoreScript,
                                texts::kEventDispatchScript}) {
    core.append(part).append("\n");
  }
  return core;
}

}  // namespace

// Only macOS and Linux builds compile; any other platform stops at the #error.
std::string_view bridge_os_name() {
#if defined(__APPLE__)
  return "macos";
#elif defined(__linux__)
  return "linux";
#else
#error "No operating-system name is known for this platform"
#endif
}

std::vector<std::string> bridge_init_scripts(const BridgeScriptValues& values) {
  std::vector<std::string> scripts;
  scripts.emplace_back(texts::kMarkerScript);
  scripts.push_back(fill_slots(texts::kTransportScript,
                               {{kInvokeKeySlot, json_string(values.invoke_key)},
                                {kOsNameSlot, json_string(values.os_name)},
                                {kChannelFetchCommandSlot, json_string(kChannelFetchCommand)}}));
  scripts.push_back(fill_slots(texts::kMetadataScript, {{kWindowLabelSlot, json_string(values.window_label)},
                                                        {kWebviewLabelSlot, json_string(values.webview_label)}}));
  scripts.push_back(bridge_core_script(values.frozen_prototypes));
  return scripts;
}

std::string_view event_group_script() { return texts::kEventGroupScript; }

}  // namespace lomis
