/*
 * Routes each page call in order: it checks the invoke key, classes the caller's origin as local
 * or remote, asks the permission settings for admission, and then uses the command name to pick
 * either the program's page command handler or a named group's handler. An unknown group, a
 * refused permission, an unknown command or a thrown exception each ends in a rejection through
 * the call's shared answer.
 */
#include "bridge/call_path.h"

#include <cstdio>

#include "base/url.h"
#include "bridge/bridge_state.h"
#include "bridge/channel_protocol.h"

namespace lomis {

namespace {

constexpr std::string_view kGroupPrefix = "plugin:";

std::string plugin_not_found_text(const std::string& group) { return "plugin " + group + " not found"; }
std::string command_not_found_text(const std::string& name) { return "Command " + name + " not found"; }

// Only the fact is written: neither key may reach a log.
void report_invoke_key_mismatch() {
  std::fputs("the invoke key of a page call did not match this run's key; the call was dropped\n", stderr);
}

// A receiver's fault must not take the program down or leave the page waiting.
void dispatch(PageCall& call, const std::function<bool(PageCall&)>& receiver, const std::string& not_found) {
  try {
    // An empty receiver and one that returns false both produce the not-found text.
    if (!receiver || !receiver(call)) call.reject(not_found);
  } catch (const std::exception& error) {
    // Only exceptions derived from std::exception are caught here.
    call.reject(error.what());
  }
}

}  // namespace

// Examples: "greet" is a plain command; "plugin:app|version" gives group "app" and command
// "version"; "plugin:app" gives an empty command; "plugin:a|b|c" drops everything after the second
// bar and gives command "b".
CommandName split_command_name(std::string_view name) {
  if (!name.starts_with(kGroupPrefix)) return CommandName{false, {}, std::string(name)};
  std::string_view rest = name.substr(kGroupPrefix.size());
  size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return CommandName{true, std::string(rest), {}};
  std::string_view command = rest.substr(bar + 1);
  return CommandName{true, std::string(rest.substr(0, bar)), std::string(command.substr(0, command.find('|')))};
}

CallerOrigin classify_origin(const AppHandle& app, const std::string& origin_url) {
  auto url = Url::parse(origin_url);
  // An origin that does not parse counts as remote.
  if (!url) return CallerOrigin::remote_caller(origin_url);
  std::string scheme = url->scheme();
  if (scheme == "shell" && url->host() == "localhost") return CallerOrigin::local_caller();
  const Url& web_app = app.settings().web_app_address();
  // The scheme, host and port must all match the configured web-app address.
  if (scheme == web_app.scheme() && url->host() == web_app.host() && url->port() == web_app.port()) {
    return CallerOrigin::local_caller();
  }
  for (const CommandGroup& group : app.groups()) {
    if (!group.own_scheme.empty() && group.own_scheme == scheme) return CallerOrigin::local_caller();
  }
  return CallerOrigin::remote_caller(origin_url);
}

void handle_invoke(const AppHandle& app, const std::string& webview_label, InvokeRequest request,
                   InvokeResponder responder) {
  if (request.invoke_key != app.bridge().invoke_key()) {
    report_invoke_key_mismatch();
    // The call is dropped with no answer, so the page's pending call is never settled.
    return;
  }

  PageCall call{
      .app = app,
      .command = {},
      .full_command = request.cmd,
      // Every window holds one web view under the same label.
      .window_label = webview_label,
      .webview_label = webview_label,
      .body = std::move(request.body),
      .headers = std::move(request.headers),
      .origin = classify_origin(app, request.origin_url),
      .grants = {},
      .answer = std::make_shared<CallAnswer>(std::move(responder)),
  };

  auto admitted = app.settings().permissions().admit(call.full_command, call.window_label, call.webview_label,
                                                     call.origin);
  CommandName name = split_command_name(call.full_command);
  // The program's own commands called from a local origin need no permission entry, and the
  // channel fetch command is let through even without one.
  bool own_command_of_local_caller = !name.is_group && call.origin.local;
  if (!own_command_of_local_caller && !admitted && call.full_command != kChannelFetchCommand) {
    call.reject(not_allowed_text(call.full_command));
    return;
  }
  // The grants stay empty when the permission check admitted nothing.
  if (admitted) call.grants = std::move(*admitted);

  if (!name.is_group) {
    call.command = call.full_command;
    dispatch(call, app.page_command_handler(), command_not_found_text(call.full_command));
    return;
  }
  const CommandGroup* group = app.group(name.group);
  if (group == nullptr) {
    call.reject(plugin_not_found_text(name.group));
    return;
  }
  call.command = name.command;
  dispatch(call, group->handle, command_not_found_text(name.command));
}

}  // namespace lomis
