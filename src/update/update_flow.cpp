/*
 * Runs the application's own update routine. The check context comes from the updater state and
 * feeds check_for_update; an offer is then downloaded, installed and marked ready, and each stage
 * ends the run at its first error. Every outcome goes through report, which shows a box only when
 * the run is manual. An automatic run therefore ends without a word on errors and when the
 * installation is up to date.
 */
#include "update/update_flow.h"

#include "shell/task_runtime.h"
#include "update/download.h"
#include "update/install.h"
#include "update/update_check.h"
#include "update/update_ready.h"
#include "update/updater_state.h"

namespace lomis {

std::string check_failed_message(const std::string& error) { return "Couldn't check for updates: " + error; }

std::string download_failed_message(const std::string& error) { return "Couldn't download the update: " + error; }

std::string up_to_date_message(const std::string& product_name, const std::string& version) {
  return product_name + " is up to date (v" + version + ").";
}

void run_update_check(const AppHandle& app, bool manual) {
  auto report = [&](const char* title, const std::string& message) {
    if (manual) show_info(app, title, message);
  };
  auto context = application_check_context(app);
  // A context that cannot be built counts as a failed check.
  if (!context) return report(kUpdateErrorTitle, check_failed_message(context.error().message));
  auto offer = check_for_update(*context);
  if (!offer) return report(kUpdateErrorTitle, check_failed_message(offer.error().message));
  if (!*offer) {
    // The product name falls back to "LOMIS", and the version shown is the current one.
    return report(kCheckForUpdatesTitle, up_to_date_message(app.settings().product_name().value_or("LOMIS"),
                                                            context->current_version.to_string()));
  }
  // No progress is shown: the pieces and the end of the body are not reported anywhere.
  auto archive = download_update(**offer, [](size_t, std::optional<uint64_t>) {}, [] {});
  if (!archive) return report(kUpdateErrorTitle, download_failed_message(archive.error().message));
  auto install_context = application_install_context(app);
  // A missing install context, such as an unknown bundle path, is reported with the download
  // wording, and so is a failed installation.
  if (!install_context) return report(kUpdateErrorTitle, download_failed_message(install_context.error().message));
  if (auto installed = install_update(*archive, *install_context); !installed) {
    return report(kUpdateErrorTitle, download_failed_message(installed.error().message));
  }
  // This is reached only after the installation succeeded; the version passed is the release's,
  // not the current one.
  mark_update_ready(app, (*offer)->version, manual);
}

void start_update_check(const AppHandle& app, bool manual) {
  // app and manual are captured by value, so the task keeps no reference to the caller's
  // arguments.
  spawn_task(app, [app, manual] { run_update_check(app, manual); });
}

}  // namespace lomis
