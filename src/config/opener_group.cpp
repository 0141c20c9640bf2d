/*
 * Builds the "opener" command group. open_url checks a URL against the global and per-call opener
 * scopes, then opens it with the default handler or a named application. reveal_item_in_dir
 * canonicalises paths before the platform shows them. Each command answers its own call, either at
 * once or from a platform callback that holds a copy of the call.
 */
#include "config/opener_group.h"

#include "bridge/command_table.h"
#include "bridge/page_call.h"
#include "config/opener_reveal.h"
#include "config/opener_scope.h"
#include "config/opener_script_texts.h"

namespace lomis {

namespace {

// The group has no settings of its own in this build; an entry, when one is added, must be
// an object.
Status initialize(const AppHandle&, const OrderedJson* entry) {
  // No entry, a null entry or any object is accepted; every other JSON value fails initialisation.
  if (entry == nullptr || entry->is_null() || entry->is_object()) return {};
  return fail("opener settings: must be an object");
}

void open_url(PageCall& call) {
  auto url = call.args().string("url");
  if (!url) return call.reject(url.error());
  auto with = call.args().optional_string("with");
  if (!with) return call.reject(with.error());

  const PermissionSet& permissions = call.app.settings().permissions();
  // The scope check runs before anything is opened and sees the raw "with" value, inAppBrowser
  // included.
  Status allowed = check_open_url(permissions.global_scope(kOpenerGroup), permissions.command_scope(call.grants),
                                  *url, *with);
  if (!allowed) return call.reject(allowed.error());

  // No "with", or inAppBrowser, opens through the default handler and answers at once; any other
  // value names an application and answers later.
  if (!*with || **with == kInAppBrowser) {
    Status opened = call.app.platform().open_with_default_handler(*url);
    if (!opened) return call.reject(opened.error());
    return call.resolve(nullptr);
  }
  // The lambda captures the call by value so that it can answer after open_url has returned.
  call.app.platform().open_with_application(*url, **with, [call](Status outcome) {
    if (!outcome) return call.reject(outcome.error());
    call.resolve(nullptr);
  });
}

Result<std::vector<std::string>> path_list(const PageCall& call) {
  CommandArgs args = call.args();
  auto value = args.required("paths");
  if (!value) return std::unexpected(value.error());
  const OrderedJson& list = **value;
  // A non-array "paths" is rejected, and so is any non-string element below, with the argument
  // named in the error.
  if (!list.is_array()) return std::unexpected(args.invalid("paths", CommandArgs::invalid_type(list, "a sequence")));
  std::vector<std::string> paths;
  for (const OrderedJson& path : list) {
    if (!path.is_string()) return std::unexpected(args.invalid("paths", CommandArgs::invalid_type(path, "a string")));
    paths.push_back(path.get<std::string>());
  }
  return paths;
}

void reveal_item_in_dir(PageCall& call) {
  auto paths = path_list(call);
  if (!paths) return call.reject(paths.error());
  auto canonical = canonical_paths(*paths);
  if (!canonical) return call.reject(canonical.error());
  // When canonicalising leaves no paths, the call resolves at once without asking the platform.
  if (canonical->empty()) return call.resolve(nullptr);
  call.app.platform().reveal_items(*canonical, [call](Status outcome) {
    if (!outcome) return call.reject(outcome.error());
    call.resolve(nullptr);
  });
}

constexpr SelfAnsweringCommandEntry kOpenerCommands[] = {
    {"open_url", open_url},
    {"reveal_item_in_dir", reveal_item_in_dir},
};

}  // namespace

const std::string& open_links_script() {
  // Built once on first use; every group built with open_clicked_links copies this same text.
  static const std::string script(opener_script_texts::kOpenLinksScript);
  return script;
}

CommandGroup opener_group(OpenerOptions options) {
  return CommandGroup{
      .name = kOpenerGroup,
      .initialize = initialize,
      .handle = self_answering_command_handler(kOpenerCommands),
      .page_script = options.open_clicked_links ? open_links_script() : std::string(),
      .own_scheme = {},
  };
}

}  // namespace lomis
