#pragma once
// The application object and its handle. The handle is the cheap, copyable reference
// through which hooks and tasks reach the settings, windows, managed state and the
// main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "config/settings.h"
#include "platform/platform.h"
#include "shell/managed_state.h"

namespace lomis {

class App;
class AppHandle;

// One chosen item of the application menu.
struct MenuEvent {
  std::string id;
};

// One page call; its fields arrive with the page bridge.
struct PageCall;
class BridgeState;

// A named group of native commands the page may call as "plugin:<name>|<command>". It
// receives its own entry of the settings' group table (or nullptr) when the application is
// built.
struct CommandGroup {
  std::string name;
  std::function<Status(const AppHandle& app, const OrderedJson* settings)> initialize;
  // Answers one call of the group, now or later; false, without answering, for a command
  // the group does not know.
  std::function<bool(PageCall& call)> handle;
  // Injected into every page after the bridge's own scripts; empty for none.
  std::string page_script;
  // A custom scheme that serves the group's own content; its pages count as local callers.
  std::string own_scheme;
};

using PageCommandHandler = std::function<bool(PageCall& call)>;
using SetupHook = std::function<Status(const AppHandle& app)>;
using MenuListener = std::function<void(const AppHandle& app, const MenuEvent& event)>;

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<App> app) : app_(std::move(app)) {}

  const AppSettings& settings() const;
  // Main thread only.
  platform::Platform& platform() const;
  ManagedState& state() const;
  // Any thread: run `task` on the main thread.
  void run_on_main(std::function<void()> task) const;
  // Command groups in the order they are held: the registered ones, then the shell's own.
  const std::vector<std::string>& group_names() const;
  // The group registered under `name`, or nullptr.
  const CommandGroup* group(const std::string& name) const;
  const std::vector<CommandGroup>& groups() const;
  const PageCommandHandler& page_command_handler() const;
  BridgeState& bridge() const;
  void emit_menu_event(const MenuEvent& event) const;

  // Runs the event loop until the application ends and returns the exit code. The setup
  // hook runs once when the loop is ready; an error from it is fatal.
  int run() const;

 private:
  friend class WeakAppHandle;
  std::shared_ptr<App> app_;
};

// Names the application without keeping it alive: for what the application itself holds
// (a page's menus, channels kept in them), which would otherwise keep it for ever.
class WeakAppHandle {
 public:
  explicit WeakAppHandle(const AppHandle& app) : app_(app.app_) {}
  // nullopt once the application has gone.
  std::optional<AppHandle> lock() const {
    auto app = app_.lock();
    if (!app) return std::nullopt;
    return AppHandle(std::move(app));
  }

 private:
  std::weak_ptr<App> app_;
};

// Collects what the program registers before anything native exists.
class AppBuilder {
 public:
  static AppBuilder with_shell_defaults();

  // Registering a name again removes the earlier group and appends the new one.
  AppBuilder& plugin(CommandGroup group);
  AppBuilder& invoke_handler(PageCommandHandler handler);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& on_menu_event(MenuListener listener);

  // Builds the application object: makes the run's invoke key, adds the shell's own groups
  // after the registered ones, initialises every group in that order and attaches the page
  // bridge's endpoints. The first failure fails the build.
  Result<AppHandle> build(AppSettings settings, platform::Platform& platform);

 private:
  AppBuilder() = default;

  std::vector<CommandGroup> groups_;
  PageCommandHandler page_command_handler_;
  SetupHook setup_;
  std::vector<MenuListener> menu_listeners_;
};

}  // namespace lomis
