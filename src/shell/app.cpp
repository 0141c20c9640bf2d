#include "shell/app.h"

#include "shell/panic.h"

namespace lomis {

class App {
 public:
  App(AppSettings settings, platform::Platform& platform) : settings_(std::move(settings)), platform_(platform) {}

  AppSettings settings_;
  platform::Platform& platform_;
  ManagedState state_;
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
const PageCommandHandler& AppHandle::page_command_handler() const { return app_->page_command_handler_; }

void AppHandle::emit_menu_event(const MenuEvent& event) const {
  for (const MenuListener& listener : app_->menu_listeners_) listener(*this, event);
}

AppBuilder AppBuilder::with_shell_defaults() { return AppBuilder(); }

AppBuilder& AppBuilder::plugin(CommandGroup group) {
  groups_.push_back(std::move(group));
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
  auto app = std::make_shared<App>(std::move(settings), platform);
  app->page_command_handler_ = std::move(page_command_handler_);
  app->setup_ = std::move(setup_);
  app->menu_listeners_ = std::move(menu_listeners_);
  AppHandle handle(app);

  platform.set_default_window_icon(platform::ImageView{
      .width = handle.settings().default_window_icon().width,
      .height = handle.settings().default_window_icon().height,
      .rgba = handle.settings().default_window_icon().rgba,
  });

  for (CommandGroup& group : groups_) {
    const OrderedJson* group_settings = handle.settings().plugin(group.name);
    if (group.initialize) {
      if (auto status = group.initialize(handle, group_settings); !status) {
        return fail("failed to initialize plugin `" + group.name + "`: " + status.error().message);
      }
    }
    app->group_names_.push_back(group.name);
  }
  return handle;
}

int AppHandle::run() const {
  AppHandle app = *this;
  return app_->platform_.run([app] {
    if (!app.app_->setup_) return;
    if (auto status = app.app_->setup_(app); !status) {
      panic("Failed to setup app: error encountered during setup hook: " + status.error().message);
    }
  });
}

}  // namespace lomis
