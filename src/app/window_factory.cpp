/*
 * Creates every window the same way: window_options fills the common options, and build_window
 * adds the page scripts for the label, asks the platform to create the window and, where a native
 * window exists, styles its title bar. A label already in use is refused.
 */
#include "app/window_factory.h"

#include "app/page_scripts.h"
#include "bridge/script_injection.h"

namespace lomis {

std::string PageAddress::resolve(const AppSettings& settings) const {
  // An explicit URL is used as its href; otherwise the settings' web app address is used.
  return url ? url->href() : settings.web_app_address().href();
}

platform::WindowOptions window_options(const std::string& label, const std::string& url, bool maximized) {
  platform::WindowOptions options;
  options.label = label;
  options.url = url;
  options.title = "";
  options.title_hidden = true;
  options.inner_size = kInnerSize;
  options.min_inner_size = kMinInnerSize;
  options.init_scripts.emplace_back(page_scripts::kStyleSheetScript);
  options.init_scripts.emplace_back(page_scripts::kTitleSyncScript);
  options.user_agent = kUserAgent;
  // Left at the option's default unless maximized is requested.
  if (maximized) options.maximized = true;
  options.tabbing_identifier = kTabbingIdentifier;
  return options;
}

Result<Window> build_window(const AppHandle& app, const std::string& label, const PageAddress& address,
                            bool maximized) {
  platform::Platform& platform = app.platform();
  // Refused before the platform is asked, so the open window is never touched.
  if (platform.has_window(label)) return fail("a window with label `" + label + "` already exists");
  platform::WindowOptions options = window_options(label, address.resolve(app.settings()), maximized);
  // The window's own two scripts are passed to page_init_scripts with the label, and its result
  // replaces the list.
  options.init_scripts = page_init_scripts(app, label, options.init_scripts);
  if (auto created = platform.create_window(options); !created) {
    return std::unexpected(created.error());
  }

  Window window{label};
  // A window with no native counterpart is still a success, just without the title-bar styling.
  if (!platform.has_native_window(label)) return window;
  platform.set_titlebar_transparent(label);
  platform.clear_full_size_content(label);
  platform.set_background_color(label, platform.interface_style_is_dark() ? kDarkTitlebarColor : kLightTitlebarColor);
  return window;
}

void enable_preferred_tabbing(const AppHandle& app, const Window& window) {
  if (!app.platform().has_native_window(window.label)) return;
  app.platform().set_tabbing_mode_preferred(window.label);
}

}  // namespace lomis
