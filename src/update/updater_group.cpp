// The updater's page commands. Arguments are read on the main thread; the network and the
// installation run as tasks, which answer the call when they end.

#include "update/updater_group.h"

#include <chrono>
#include <memory>

#include "bridge/bridge_state.h"
#include "bridge/channel.h"
#include "bridge/command_table.h"
#include "bridge/page_call.h"
#include "shell/task_runtime.h"
#include "update/download.h"
#include "update/update_check.h"
#include "update/update_page_values.h"
#include "update/updater_state.h"

namespace lomis {

namespace {

// The verified archive a download gave the page.
struct UpdateBytes {
  // The downloaded archive bytes. download stores them as a page resource and install reads them
  // back by their rid.
  std::vector<uint8_t> archive;
};

// A missing or null "headers" argument gives nullopt. A malformed list fails with the decoder's
// reason attached to "headers", and each decoded header must then pass the header rules.
Result<std::optional<HttpHeaders>> headers_argument(const PageCall& call) {
  auto value = call.args().optional("headers");
  if (!value) return std::unexpected(value.error());
  if (*value == nullptr) return std::optional<HttpHeaders>();
  auto headers = header_pairs(**value);
  if (!headers) return std::unexpected(call.args().invalid("headers", headers.error().message));
  if (auto valid = validate_headers(*headers); !valid) return std::unexpected(valid.error());
  return std::optional<HttpHeaders>(std::move(*headers));
}

Result<std::optional<std::chrono::milliseconds>> timeout_argument(const PageCall& call) {
  auto value = call.args().optional("timeout");
  if (!value) return std::unexpected(value.error());
  if (*value == nullptr) return std::optional<std::chrono::milliseconds>();
  // Only an unsigned integer is accepted, so 5000 becomes 5000 ms. A negative number or a fraction
  // such as 1.5 is refused.
  if (!(*value)->is_number_unsigned()) {
    return std::unexpected(call.args().invalid("timeout", CommandArgs::invalid_type(**value, "u64")));
  }
  return std::optional<std::chrono::milliseconds>(std::chrono::milliseconds((*value)->get<uint64_t>()));
}

// Every argument is read and checked before anything is spawned, so a bad argument fails the call
// at once. The overrides change only this call's copy of the application context.
Status check(const PageCall& call) {
  CommandArgs args = call.args();
  auto context = application_check_context(call.app);
  if (!context) return std::unexpected(context.error());
  auto headers = headers_argument(call);
  if (!headers) return std::unexpected(headers.error());
  // Later pairs with a name seen before replace it.
  for (HttpHeader& header : headers->value_or(HttpHeaders{})) set_header(context->headers, header.name, header.value);
  auto timeout = timeout_argument(call);
  if (!timeout) return std::unexpected(timeout.error());
  // A given timeout replaces the configured one; otherwise the context keeps its own.
  if (*timeout) context->client.timeout = **timeout;
  auto proxy = args.optional_string("proxy");
  if (!proxy) return std::unexpected(proxy.error());
  // A proxy that does not parse as a URL fails the call.
  if (*proxy) {
    auto url = Url::parse(**proxy);
    if (!url) return std::unexpected(url.error());
    context->client.proxy = std::move(*url);
  }
  auto target = args.optional_string("target");
  if (!target) return std::unexpected(target.error());
  // With a target set, choose_platform_entry looks up only that key.
  if (*target) context->target = **target;
  auto allow_downgrades = args.optional_boolean("allowDowngrades");
  if (!allow_downgrades) return std::unexpected(allow_downgrades.error());
  // An absent allowDowngrades means false.
  context->allow_downgrades = allow_downgrades->value_or(false);

  auto resources = call.app.bridge().resources(call.webview_label);
  // The context is moved into the task and the call is copied, so the task can answer after check
  // has returned.
  spawn_task(call.app, [call, resources, context = std::move(*context)] {
    auto offer = check_for_update(context);
    if (!offer) return call.reject(offer.error());
    // When no update is found, the call resolves with null.
    if (!*offer) return call.resolve(nullptr);
    // The offer is kept as a shared resource and the page receives only its rid with the metadata;
    // download and install find it again by that rid.
    auto stored = std::make_shared<UpdateOffer>(std::move(**offer));
    uint32_t rid = resources->add(stored);
    call.resolve(update_metadata(rid, *stored));
  });
  return {};
}

// What download and download_and_install share: the offer with the call's overrides, and
// the progress channel.
struct DownloadRequest {
  UpdateOffer offer;
  std::shared_ptr<Channel> on_event;
};

Result<DownloadRequest> download_request(const PageCall& call) {
  auto rid = call.args().u32("rid");
  if (!rid) return std::unexpected(rid.error());
  auto offer = call.app.bridge().resources(call.webview_label)->get<UpdateOffer>(*rid);
  if (!offer) return std::unexpected(offer.error());
  auto channel = Channel::from_argument(call, "onEvent");
  if (!channel) return std::unexpected(channel.error());
  // The stored offer is copied, so this call's header and timeout overrides never change the offer
  // kept under the rid.
  DownloadRequest request{**offer, std::move(*channel)};
  // Unlike check, which merges the pairs into the configured headers, given headers here replace
  // the offer's whole list.
  auto headers = headers_argument(call);
  if (!headers) return std::unexpected(headers.error());
  // Exactly the page's pairs, in order: a repeated name is sent twice.
  if (*headers) request.offer.headers = std::move(**headers);
  auto timeout = timeout_argument(call);
  if (!timeout) return std::unexpected(timeout.error());
  if (*timeout) request.offer.client.timeout = **timeout;
  return request;
}

// Downloads with Started, Progress and Finished sent over the channel.
Result<std::vector<uint8_t>> download_with_progress(const DownloadRequest& request) {
  Channel& channel = *request.on_event;
  // Started is sent once, before the first Progress, with the content length known at the first
  // chunk. If no chunk arrives, no Started is sent, but Finished still can be.
  bool started = false;
  return download_update(
      request.offer,
      [&](size_t chunk_length, std::optional<uint64_t> content_length) {
        if (!started) {
          channel.send(download_started_event(content_length));
          started = true;
        }
        channel.send(download_progress_event(chunk_length));
      },
      [&] { channel.send(download_finished_event()); });
}

// Resolves with the rid of the stored archive, which the page later passes to install together
// with the update rid.
Status download(const PageCall& call) {
  auto request = download_request(call);
  if (!request) return std::unexpected(request.error());
  auto resources = call.app.bridge().resources(call.webview_label);
  spawn_task(call.app, [call, resources, request = std::move(*request)] {
    auto archive = download_with_progress(request);
    if (!archive) return call.reject(archive.error());
    // The archive is added to the same webview's table as the offer.
    uint32_t rid = resources->add(std::make_shared<UpdateBytes>(UpdateBytes{std::move(*archive)}));
    call.resolve(rid);
  });
  return {};
}

Status download_and_install(const PageCall& call) {
  auto request = download_request(call);
  if (!request) return std::unexpected(request.error());
  // The install context is fetched before the task starts, but its error is reported only after
  // the download. A missing bundle path therefore still costs a full download with progress
  // events.
  auto install_context = application_install_context(call.app);
  spawn_task(call.app, [call, install_context, request = std::move(*request)] {
    auto archive = download_with_progress(request);
    if (!archive) return call.reject(archive.error());
    if (!install_context) return call.reject(install_context.error());
    if (auto installed = install_update(*archive, *install_context); !installed) return call.reject(installed.error());
    call.resolve(nullptr);
  });
  return {};
}

// Both rids are checked before the task starts. The offer only has to exist; its contents are not
// used by the installation.
Status install(const PageCall& call) {
  auto resources = call.app.bridge().resources(call.webview_label);
  auto update_rid = call.args().u32("updateRid");
  if (!update_rid) return std::unexpected(update_rid.error());
  auto bytes_rid = call.args().u32("bytesRid");
  if (!bytes_rid) return std::unexpected(bytes_rid.error());
  if (auto offer = resources->get<UpdateOffer>(*update_rid); !offer) return std::unexpected(offer.error());
  auto bytes = resources->get<UpdateBytes>(*bytes_rid);
  if (!bytes) return std::unexpected(bytes.error());
  auto install_context = application_install_context(call.app);
  if (!install_context) return std::unexpected(install_context.error());
  spawn_task(call.app, [call, resources, rid = *bytes_rid, bytes = std::move(*bytes), context = std::move(*install_context)] {
    // On failure the bytes resource stays open, so the same bytesRid can be passed to install
    // again.
    if (auto installed = install_update(bytes->archive, context); !installed) return call.reject(installed.error());
    // The update handle stays: the page may still want to show what was installed.
    (void)resources->close(rid);
    call.resolve(nullptr);
  });
  return {};
}

// Maps each page command name to its handler.
constexpr AnsweringCommandEntry kUpdaterCommands[] = {
    {"check", check},
    {"download", download},
    {"install", install},
    {"download_and_install", download_and_install},
};

}  // namespace

// initialize_updater_state stores the state the commands rely on; until it has succeeded, each
// command that needs a context fails with the not-started text.
CommandGroup updater_group() {
  return CommandGroup{
      .name = kUpdaterGroup,
      .initialize = initialize_updater_state,
      .handle = answering_command_handler(kUpdaterCommands),
      .page_script = {},
      .own_scheme = {},
  };
}

}  // namespace lomis
