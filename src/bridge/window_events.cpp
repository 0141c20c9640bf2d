/*
 * Turns platform window events into page events and delivers them. watch_window_events installs
 * deliver_window_event as the platform's handler. That handler maps each event with
 * page_window_event and emits it, to every listener for window creation and to the window's
 * listeners otherwise. For close requests it decides whether the window stays open from the
 * listeners present before delivery. A destroyed window's web view is forgotten by the bridge
 * after its event is sent.
 */
#include "bridge/window_events.h"

#include <algorithm>

#include "bridge/bridge_state.h"
#include "bridge/events.h"
#include "bridge/window_records.h"

namespace lomis {

namespace {

using platform::WindowEventKind;

// Drag enter and drop carry the dragged paths, while drag-over carries only the pointer position.
OrderedJson drag_payload(const platform::WindowEvent& event, bool with_paths) {
  OrderedJson payload;
  if (with_paths) payload["paths"] = event.paths;
  payload["position"] = pointer_position_json(event.position);
  return payload;
}

}  // namespace

PageWindowEvent page_window_event(const platform::WindowEvent& event) {
  switch (event.kind) {
    case WindowEventKind::created: return {"shell://window-created", OrderedJson{{"label", event.label}}};
    case WindowEventKind::resized: return {"shell://resize", size_json(event.size)};
    case WindowEventKind::moved: return {"shell://move", whole_position_json(event.position)};
    case WindowEventKind::close_requested: return {kCloseRequestedEvent, nullptr};
    case WindowEventKind::destroyed: return {"shell://destroyed", nullptr};
    case WindowEventKind::focused: return {"shell://focus", nullptr};
    case WindowEventKind::blurred: return {"shell://blur", nullptr};
    case WindowEventKind::scale_changed:
      return {"shell://scale-change", OrderedJson{{"scaleFactor", event.scale_factor}, {"size", size_json(event.size)}}};
    case WindowEventKind::theme_changed: return {"shell://theme-changed", event.dark ? "dark" : "light"};
    case WindowEventKind::file_drag_entered: return {"shell://drag-enter", drag_payload(event, true)};
    case WindowEventKind::file_drag_over: return {"shell://drag-over", drag_payload(event, false)};
    case WindowEventKind::file_dropped: return {"shell://drag-drop", drag_payload(event, true)};
    case WindowEventKind::file_drag_left: return {"shell://drag-leave", nullptr};
  }
  // Reached only for a kind value outside the enumerators; the empty name means no event.
  return {};
}

bool close_request_is_watched(const AppHandle& app, const std::string& label) {
  const EventRegistry& events = app.bridge().events();
  // The window's receivers are its own listeners plus the "Any" ones; those an "App" event
  // reaches are the "App" and "Any" ones. What only the first reaches names the window.
  auto for_window = events.window_receivers(kCloseRequestedEvent, label);
  const EventTarget app_target{.kind = EventTarget::Kind::app, .label = {}};
  auto for_app = events.receivers(kCloseRequestedEvent, &app_target);
  // A listener id present among the window's receivers but missing from the app-target receivers
  // of the same web view was registered with a target naming this window. One such id is enough to
  // keep the window open.
  for (const auto& [webview, ids] : for_window) {
    // operator[] on the local map gives an empty list for a web view that has no app-target
    // receivers, so every id of that web view counts.
    const std::vector<uint32_t>& app_ids = for_app[webview];
    for (uint32_t id : ids) {
      if (std::find(app_ids.begin(), app_ids.end(), id) == app_ids.end()) return true;
    }
  }
  return false;
}

platform::CloseDecision deliver_window_event(const AppHandle& app, const platform::WindowEvent& event) {
  PageWindowEvent page_event = page_window_event(event);
  switch (event.kind) {
    case WindowEventKind::created:
      // A new window is news to every listener, whichever window it belongs to.
      (void)emit(app, page_event.name, page_event.payload);
      (void)emit(app, "shell://webview-created", OrderedJson{{"label", event.label}});
      return platform::CloseDecision::allow;
    case WindowEventKind::close_requested: {
      // Asked before the event goes out, so that what the event's delivery does cannot
      // change the answer.
      bool keep_open = close_request_is_watched(app, event.label);
      (void)emit_window_event(app, event.label, page_event.name, page_event.payload);
      return keep_open ? platform::CloseDecision::prevent : platform::CloseDecision::allow;
    }
    case WindowEventKind::destroyed:
      (void)emit_window_event(app, event.label, page_event.name, page_event.payload);
      // Forgotten only after the destroyed event has been emitted, so the window's listeners can
      // still receive it.
      app.bridge().forget_webview(event.label);
      return platform::CloseDecision::allow;
    default:
      (void)emit_window_event(app, event.label, page_event.name, page_event.payload);
      return platform::CloseDecision::allow;
  }
}

void watch_window_events(const AppHandle& app) {
  app.platform().set_window_event_handler(
      [app](const platform::WindowEvent& event) { return deliver_window_event(app, event); });
}

}  // namespace lomis
