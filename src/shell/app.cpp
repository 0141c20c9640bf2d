/*
 * Builds and runs the application object. AppBuilder collects command groups, the page command
 * handler, the setup hook and menu listeners, and build() moves them into one shared App, which
 * every AppHandle copy reaches through its accessors. build() must finish before run(): it makes
 * the invoke key, sets the default window icon, and puts the shell's groups after the registered
 * ones. It then initialises each group in that order and attaches the bridge endpoints. run()
 * hands control to the platform loop, whose ready callback runs the setup hook once.
 */
#include "shell/app.h"

#include <algorithm>

#include "bridge/bridge_endpoints.h"
#include "bridge/bridge_state.h"
#include "bridge/built_in_groups.h"
#include "shell/invoke_key.h"
#include "shell/panic.h"

namespace lomis {

class App {
 public:
  App(AppSettings settings, platform::Platform& platform, std::string invoke_key)
      : settings_(std::move(settings)), platform_(platform), bridge_(std::move(invoke_key)) {}

  AppSettings settings_;
  platform::Platform& platform_;
  ManagedState state_;
  BridgeState bridge_;
  std::vector<CommandGroup> groups_;
  std::vector<std::string> group_names_;
  PageCommandHandler page_command_handler_;
  SetupHook setup_;
  std::vector<MenuListener> menu_listeners_;
};

const AppSettings& AppHandle::settings() const { return app_->settings_; }
platform::Platform& AppHandle::platform() const { return app_->platform_; }
ManagedState& AppHandle::state() const { return app_->state_; }
void AppHandle::run_on_main(std::function<void()> task) const { app_->platform_.post_to_main(std::move(task)); }
const std::vector<std::string>& AppHandle::group_names() const { return app_->group_names_; }
const std::vector<CommandGroup>& AppHandle::groups() const { return app_->groups_; }
const PageCommandHandler& AppHandle::page_command_handler() const { return app_->page_command_handler_; }
BridgeState& AppHandle::bridge() const { return app_->bridge_; }

// Linear search returning the first match; hold_group keeps names unique, so there is at most one.
const CommandGroup* AppHandle::group(const std::string& name) const {
  for (const CommandGroup& group : app_->groups_) {
    if (group.name == name) return &group;
  }
  return nullptr;
}

void AppHandle::emit_menu_event(const MenuEvent& event) const {
  // Listeners run in registration order, each getting this handle.
  for (const MenuListener& listener : app_->menu_listeners_) listener(*this, event);
}

AppBuilder AppBuilder::with_shell_defaults() { return AppBuilder(); }

// Removing any same-named group before appending keeps names unique and puts the newest at the
// end: registered [a, b] plus built-in [b, c] gives [a, b (built-in), c].
static void hold_group(std::vector<CommandGroup>& groups, CommandGroup group) {
  std::erase_if(groups, [&](const CommandGroup& held) { return held.name == group.name; });
  groups.push_back(std::move(group));
}

AppBuilder& AppBuilder::plugin(CommandGroup group) {
  hold_group(groups_, std::move(group));
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(PageCommandHandler handler) {
  page_command_handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::on_menu_event(MenuListener listener) {
  menu_listeners_.push_back(std::move(listener));
  return *this;
}

Result<AppHandle> AppBuilder::build(AppSettings settings, platform::Platform& platform) {
  auto invoke_key = make_invoke_key();
  if (!invoke_key) return std::unexpected(invoke_key.error());
  auto app = std::make_shared<App>(std::move(settings), platform, std::move(*invoke_key));
  app->page_command_handler_ = std::move(page_command_handler_);
  app->setup_ = std::move(setup_);
  app->menu_listeners_ = std::move(menu_listeners_);
  AppHandle handle(app);

  platform.set_default_window_icon(platform::ImageView{
      .width = handle.settings().default_window_icon().width,
      .height = handle.settings().default_window_icon().height,
      .rgba = handle.settings().default_window_icon().rgba,
  });

  // A copy, so the builder keeps its own groups; built-in groups then replace registered ones of
  // the same name.
  std::vector<CommandGroup> groups = groups_;
  for (CommandGroup& group : built_in_groups()) hold_group(groups, std::move(group));
  for (CommandGroup& group : groups) {
    const OrderedJson* group_settings = handle.settings().plugin(group.name);
    // A group without an initializer is held as it is; one that fails ends the build with its name
    // in the message.
    if (group.initialize) {
      if (auto status = group.initialize(handle, group_settings); !status) {
        return fail("failed to initialize plugin `" + group.name + "`: " + status.error().message);
      }
    }
    app->group_names_.push_back(group.name);
    app->groups_.push_back(std::move(group));
  }
  // Runs only after every group is held, so the endpoints see the full group list.
  attach_bridge_endpoints(handle);
  return handle;
}

int AppHandle::run() const {
  // The lambda captures a copy of the handle, keeping the App alive for as long as the platform
  // holds the callback.
  AppHandle app = *this;
  return app_->platform_.run([app] {
    if (!app.app_->setup_) return;
    if (auto status = app.app_->setup_(app); !status) {
      panic("Failed to setup app: error encountered during setup hook: " + status.error().message);
    }
  });
}

}  // namespace lomis
