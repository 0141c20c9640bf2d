// The window group: what the page may ask about its own and the program's other windows.
// Commands the group does not know (activity_name, scene_identifier, and every command the
// permission set refuses anyway) fall through to the bridge's not-found answer.

#include <functional>

#include "bridge/built_in_groups.h"
#include "bridge/command_table.h"
#include "bridge/window_script_texts.h"
#include "bridge/page_call.h"
#include "bridge/window_events.h"
#include "bridge/window_label.h"
#include "bridge/window_records.h"

namespace lomis {

namespace {

using platform::Platform;
using platform::WindowGeometry;
using platform::WindowStates;

// The window is known to exist when a command runs; a query that still fails means it went
// meanwhile.
Result<WindowGeometry> geometry_of(const Platform& platform, const std::string& label) {
  // An empty answer from the platform becomes the window not-found error.
  auto geometry = platform.window_geometry(label);
  if (!geometry) return fail(kWindowNotFoundText);
  return *geometry;
}

Result<WindowStates> states_of(const Platform& platform, const std::string& label) {
  auto states = platform.window_states(label);
  if (!states) return fail(kWindowNotFoundText);
  return *states;
}

using WindowCommand = Result<OrderedJson> (*)(const PageCall& call, const std::string& label);

// Every window command receives the label that run_labelled has already resolved. It returns the
// JSON to resolve with, or an error to reject with.
Result<OrderedJson> title(const PageCall& call, const std::string& label) {
  auto text = call.app.platform().title(label);
  if (!text) return fail(kWindowNotFoundText);
  return OrderedJson(*text);
}

// The label is not used.
Result<OrderedJson> theme(const PageCall& call, const std::string&) {
  // No window of this program chooses a theme of its own: each follows the desktop's.
  return OrderedJson(call.app.platform().interface_style_is_dark() ? "dark" : "light");
}

// Shares the geometry lookup and its not-found error among the five geometry commands. `field`
// picks one value out of the geometry and turns it into JSON.
template <class Field>
Result<OrderedJson> geometry_field(const PageCall& call, const std::string& label, Field field) {
  auto geometry = geometry_of(call.app.platform(), label);
  if (!geometry) return std::unexpected(geometry.error());
  return field(*geometry);
}

Result<OrderedJson> scale_factor(const PageCall& call, const std::string& label) {
  return geometry_field(call, label, [](const WindowGeometry& g) { return OrderedJson(g.scale_factor); });
}
Result<OrderedJson> inner_position(const PageCall& call, const std::string& label) {
  return geometry_field(call, label, [](const WindowGeometry& g) { return whole_position_json(g.inner_position); });
}
Result<OrderedJson> outer_position(const PageCall& call, const std::string& label) {
  return geometry_field(call, label, [](const WindowGeometry& g) { return whole_position_json(g.outer_position); });
}
Result<OrderedJson> inner_size(const PageCall& call, const std::string& label) {
  return geometry_field(call, label, [](const WindowGeometry& g) { return size_json(g.inner_size); });
}
Result<OrderedJson> outer_size(const PageCall& call, const std::string& label) {
  return geometry_field(call, label, [](const WindowGeometry& g) { return size_json(g.outer_size); });
}

// A missing monitor is answered with null rather than with an error.
OrderedJson monitor_or_null(const std::optional<platform::Monitor>& monitor) {
  return monitor ? monitor_json(*monitor) : OrderedJson(nullptr);
}

Result<OrderedJson> current_monitor(const PageCall& call, const std::string& label) {
  return monitor_or_null(call.app.platform().current_monitor(label));
}
Result<OrderedJson> primary_monitor(const PageCall& call, const std::string&) {
  return monitor_or_null(call.app.platform().primary_monitor());
}
Result<OrderedJson> available_monitors(const PageCall& call, const std::string&) {
  OrderedJson list = OrderedJson::array();
  for (const platform::Monitor& monitor : call.app.platform().monitors()) list.push_back(monitor_json(monitor));
  return list;
}

// Both "x" and "y" must be present numbers; the first one that is missing fails the call with its
// argument error.
Result<OrderedJson> monitor_from_point(const PageCall& call, const std::string&) {
  CommandArgs args = call.args();
  auto x = args.number("x");
  if (!x) return std::unexpected(x.error());
  auto y = args.number("y");
  if (!y) return std::unexpected(y.error());
  return monitor_or_null(monitor_at(call.app.platform().monitors(), platform::Position{*x, *y}));
}

Result<OrderedJson> cursor_position(const PageCall& call, const std::string&) {
  auto position = call.app.platform().cursor_position();
  // When the platform gives no position, the call fails instead of answering null.
  if (!position) return fail("the pointer position cannot be told on this desktop");
  return pointer_position_json(*position);
}

Result<OrderedJson> set_fullscreen(const PageCall& call, const std::string& label) {
  auto value = call.args().boolean("value");
  if (!value) return std::unexpected(value.error());
  // A false return from set_fullscreen is reported as the window not being found.
  if (!call.app.platform().set_fullscreen(label, *value)) return fail(kWindowNotFoundText);
  return OrderedJson(nullptr);
}

Result<OrderedJson> internal_toggle_maximize(const PageCall& call, const std::string& label) {
  auto states = states_of(call.app.platform(), label);
  if (!states) return std::unexpected(states.error());
  // The toggle happens only when the window is both resizable and maximizable. Otherwise nothing
  // changes, and the call still resolves with null.
  if (states->resizable && states->maximizable) call.app.platform().toggle_maximize(label);
  return OrderedJson(nullptr);
}

// Each state command names one boolean member of WindowStates, and the pointer-to-member picks
// that member out of a fresh states query.
struct StateCommand {
  const char* name;
  bool WindowStates::*field;
};
constexpr StateCommand kStateCommands[] = {
    {"is_fullscreen", &WindowStates::fullscreen},   {"is_minimized", &WindowStates::minimized},
    {"is_maximized", &WindowStates::maximized},     {"is_focused", &WindowStates::focused},
    {"is_decorated", &WindowStates::decorated},     {"is_resizable", &WindowStates::resizable},
    {"is_maximizable", &WindowStates::maximizable}, {"is_minimizable", &WindowStates::minimizable},
    {"is_closable", &WindowStates::closable},       {"is_visible", &WindowStates::visible},
    {"is_enabled", &WindowStates::enabled},         {"is_always_on_top", &WindowStates::always_on_top},
};

struct WindowCommandEntry {
  const char* name;
  WindowCommand run;
};
// Found by name with find_command, and each entry runs on the resolved label.
constexpr WindowCommandEntry kWindowCommands[] = {
    {"title", title},
    {"theme", theme},
    {"scale_factor", scale_factor},
    {"inner_position", inner_position},
    {"outer_position", outer_position},
    {"inner_size", inner_size},
    {"outer_size", outer_size},
    {"current_monitor", current_monitor},
    {"primary_monitor", primary_monitor},
    {"available_monitors", available_monitors},
    {"monitor_from_point", monitor_from_point},
    {"cursor_position", cursor_position},
    {"set_fullscreen", set_fullscreen},
    {"internal_toggle_maximize", internal_toggle_maximize},
};

// Turns a command's result into exactly one resolve or one reject of the call.
void answer(const PageCall& call, const Result<OrderedJson>& result) {
  if (result) {
    call.resolve(*result);
  } else {
    call.reject(result.error());
  }
}

// A failed label resolution rejects the call before the command runs, so commands never see an
// unresolved label.
void run_labelled(const PageCall& call, const std::function<Result<OrderedJson>(const std::string&)>& run) {
  auto label = resolve_window_label(call, kWindowNotFoundText);
  if (!label) return call.reject(label.error());
  answer(call, run(*label));
}

bool handle_window_command(PageCall& call) {
  // get_all_windows needs no label, so it is answered before any label resolution.
  if (call.command == "get_all_windows") {
    call.resolve(OrderedJson(call.app.platform().window_labels()));
    return true;
  }
  if (const WindowCommandEntry* entry = find_command(kWindowCommands, call.command)) {
    run_labelled(call, [&](const std::string& label) { return entry->run(call, label); });
    return true;
  }
  if (const StateCommand* entry = find_command(kStateCommands, call.command)) {
    run_labelled(call, [&](const std::string& label) -> Result<OrderedJson> {
      auto states = states_of(call.app.platform(), label);
      if (!states) return std::unexpected(states.error());
      // e.g. "is_visible" reads the visible member of the queried states and answers true or
      // false.
      return OrderedJson((*states).*entry->field);
    });
    return true;
  }
  return false;
}

}  // namespace

CommandGroup window_group() {
  return CommandGroup{
      .name = kWindowGroup,
      .initialize =
          [](const AppHandle& app, const OrderedJson*) {
            // Window events start reaching pages once this group is initialised; the options
            // argument is not used.
            watch_window_events(app);
            return Status{};
          },
      .handle = handle_window_command,
      .page_script = std::string(window_script_texts::kDragRegionScript),
      .own_scheme = {},
  };
}

}  // namespace lomis
