/*
 * Assembles an UpdateCheckContext from the updater settings and derives the manifest platform keys
 * and the target name from its fields.
 */
#include "update/update_check_context.h"

#include "update/update_check_errors.h"

namespace lomis {

Result<UpdateCheckContext> make_update_check_context(const UpdaterSettings& settings, const SemVer& current_version,
                                                     std::filesystem::path bundle_path) {
  // Fields not set here keep their defaults: the build's OS, architecture and bundle kind, no
  // target, no extra headers, and downgrades not allowed.
  if (settings.endpoints.empty()) return fail(std::string(kNoEndpointsError));
  UpdateCheckContext context;
  context.current_version = current_version;
  context.endpoints = settings.endpoints;
  context.client.accept_invalid_certs = settings.accept_invalid_certs;
  context.client.accept_invalid_hostnames = settings.accept_invalid_hostnames;
  context.pubkey = settings.pubkey;
  context.bundle_path = std::move(bundle_path);
  return context;
}

std::vector<std::string> fallback_platform_keys(const UpdateCheckContext& context) {
  const std::string base = context.os_name + "-" + context.arch;
  // Without a bundle kind only the bare key is tried, for example "linux-x86_64".
  if (!context.bundle_kind) return {base};
  return {base + "-" + *context.bundle_kind, base};
}

std::string effective_target(const UpdateCheckContext& context) { return context.target.value_or(context.os_name); }

}  // namespace lomis
