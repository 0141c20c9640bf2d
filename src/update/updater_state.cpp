/*
 * Keeps the updater's state for the application. initialize_updater_state reads the settings and
 * the bundle path once and stores them in a slot of the application state. The two context
 * builders read that slot, so both fail with the not-started text until initialisation has
 * succeeded.
 */
#include "update/updater_state.h"

#include <memory>

#include "update/bundle_path.h"
#include "update/install_elevation.h"

namespace lomis {

namespace {

constexpr const char* kNotInitialisedText = "the updater was not started with the application";

struct UpdaterState {
  UpdaterSettings settings;
  // Starts as the unknown-bundle-path error and is replaced only when the executable path is
  // known.
  Result<std::string> bundle_path = fail(std::string(kBundlePathUnknown));
};

struct UpdaterStateSlot {
  // Held as a pointer to const, so the stored state is not changed after initialisation.
  std::shared_ptr<const UpdaterState> state;
};

const UpdaterState* state_of(const AppHandle& app) {
  const UpdaterStateSlot* slot = app.state().get<UpdaterStateSlot>();
  // nullptr when initialisation never ran or failed.
  return slot != nullptr ? slot->state.get() : nullptr;
}

}  // namespace

Status initialize_updater_state(const AppHandle& app, const OrderedJson* settings_entry) {
  auto settings = read_updater_settings(settings_entry);
  if (!settings) return std::unexpected(settings.error());
  auto state = std::make_shared<UpdaterState>();
  state->settings = std::move(*settings);
  // Whatever bundle_path_for_executable returns, a path or an error, replaces the default error.
  if (auto executable = app.platform().executable_path()) state->bundle_path = bundle_path_for_executable(*executable);
  app.state().manage(UpdaterStateSlot{std::move(state)});
  return {};
}

Result<UpdateCheckContext> application_check_context(const AppHandle& app) {
  const UpdaterState* state = state_of(app);
  if (state == nullptr) return fail(kNotInitialisedText);
  // Without a known bundle path a check still tells what is offered; installing it fails.
  return make_update_check_context(state->settings, app.settings().package().version,
                                   state->bundle_path.value_or(std::string()));
}

Result<InstallContext> application_install_context(const AppHandle& app) {
  const UpdaterState* state = state_of(app);
  if (state == nullptr) return fail(kNotInitialisedText);
  // Unlike a check, an installation needs the bundle path, so its stored error is returned here.
  if (!state->bundle_path) return std::unexpected(state->bundle_path.error());
  return InstallContext{
      .bundle_path = *state->bundle_path,
      .temp_directory = user_temp_directory(),
      .run_elevated = run_elevated_with_pkexec,
      .before_step = nullptr,
  };
}

}  // namespace lomis
