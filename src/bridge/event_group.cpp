/*
 * Implements the "event" command group, which the page calls to register, drop and send events.
 * listen records the listener in the shared EventRegistry, runs listen_script in the calling web
 * view so the page's store gets the entry, and answers with the new id. unlisten only removes the
 * registry entry. emit and emit_to validate the name and pass the payload to the sending
 * functions, which run their delivery scripts before the page's call resolves. The group needs no
 * initialization.
 */
#include "bridge/bridge_scripts.h"
#include "bridge/bridge_state.h"
#include "bridge/built_in_groups.h"
#include "bridge/command_table.h"
#include "bridge/event_protocol.h"
#include "bridge/events.h"
#include "bridge/page_call.h"

namespace lomis {

namespace {

// The argument lookup's own error is returned unchanged. A name with a disallowed character gets
// the page-facing invalid-name text instead.
Result<std::string> event_name_argument(const CommandArgs& args) {
  auto name = args.string("event");
  if (!name) return name;
  if (!is_valid_event_name(*name)) return std::unexpected(args.invalid("event", kInvalidEventNameText));
  return name;
}

Result<EventTarget> target_argument(const CommandArgs& args) {
  auto value = args.required("target");
  if (!value) return std::unexpected(value.error());
  // Decoding errors from from_json become invalid "target" argument errors.
  auto target = EventTarget::from_json(**value);
  if (!target) return std::unexpected(args.invalid("target", target.error().message));
  return target;
}

OrderedJson payload_argument(const CommandArgs& args) {
  auto payload = args.optional("payload");
  // A missing payload becomes JSON null. A lookup error also becomes null, so the payload never
  // makes a command fail.
  return payload && *payload ? **payload : OrderedJson(nullptr);
}

Status listen(const PageCall& call) {
  CommandArgs args = call.args();
  auto event = event_name_argument(args);
  if (!event) return std::unexpected(event.error());
  auto target = target_argument(args);
  if (!target) return std::unexpected(target.error());
  auto handler = args.u32("handler");
  if (!handler) return std::unexpected(handler.error());
  // The id comes from the registry, so the page's store entry and the command's answer carry the
  // same number.
  uint32_t id = call.app.bridge().events().listen(call.webview_label, *event, *target, *handler);
  call.app.platform().evaluate_script(call.webview_label, listen_script(*event, id, *target, *handler));
  call.resolve(id);
  return {};
}

Status unlisten(const PageCall& call) {
  CommandArgs args = call.args();
  auto event = event_name_argument(args);
  if (!event) return std::unexpected(event.error());
  auto id = args.u32("eventId");
  if (!id) return std::unexpected(id.error());
  // Removing an id that is not registered, or that is registered under another event, changes
  // nothing; the call still answers null.
  call.app.bridge().events().unlisten(*event, *id);
  call.resolve(nullptr);
  return {};
}

Status emit_command(const PageCall& call) {
  CommandArgs args = call.args();
  auto event = event_name_argument(args);
  if (!event) return std::unexpected(event.error());
  // A failure from emit becomes the command's error, and the page's call is not resolved.
  if (auto sent = emit(call.app, *event, payload_argument(args)); !sent) return sent;
  call.resolve(nullptr);
  return {};
}

Status emit_to_command(const PageCall& call) {
  CommandArgs args = call.args();
  // Here target is read before event, so when both are bad the target error is the one reported.
  auto target = target_argument(args);
  if (!target) return std::unexpected(target.error());
  auto event = event_name_argument(args);
  if (!event) return std::unexpected(event.error());
  if (auto sent = emit_to(call.app, *target, *event, payload_argument(args)); !sent) return sent;
  call.resolve(nullptr);
  return {};
}

constexpr AnsweringCommandEntry kEventCommands[] = {
    {"listen", listen},
    {"unlisten", unlisten},
    {"emit", emit_command},
    {"emit_to", emit_to_command},
};

}  // namespace

CommandGroup event_group() {
  return CommandGroup{
      .name = kEventGroup,
      .initialize = nullptr,
      .handle = answering_command_handler(kEventCommands),
      .page_script = std::string(event_group_script()),
      .own_scheme = {},
  };
}

}  // namespace lomis
