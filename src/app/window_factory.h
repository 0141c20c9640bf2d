#pragma once
// Every window of the program is made here, with the same size limits, page scripts,
// user agent, tab-group identity and title-bar look.

#include <optional>
#include <string>

#include "base/result.h"
#include "base/url.h"
#include "platform/platform.h"
#include "shell/app.h"

namespace lomis {

inline constexpr const char* kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/131.0.0.0 Safari/537.36";
inline constexpr const char* kTabbingIdentifier = "com.lomis.desktop.main";
inline constexpr platform::Size kInnerSize{1280, 900};
inline constexpr platform::Size kMinInnerSize{1024, 768};

// Title-bar strip colours, chosen once when a window is created.
inline constexpr platform::Color kDarkTitlebarColor{28 / 255.0, 33 / 255.0, 39 / 255.0, 1.0};    // #1C2127
inline constexpr platform::Color kLightTitlebarColor{246 / 255.0, 247 / 255.0, 249 / 255.0, 1.0};  // #F6F7F9

// What a window shows: the web application's address, or an explicit URL.
struct PageAddress {
  std::optional<Url> url;

  static PageAddress default_address() { return PageAddress{}; }
  static PageAddress explicit_url(Url url) { return PageAddress{std::move(url)}; }
  // The default address resolves to the web application's address, unchanged.
  std::string resolve(const AppSettings& settings) const;
};

// A window and its web view, known by one label.
struct Window {
  std::string label;
};

// The options every window is created with, in the order they are set; init_scripts
// holds the window's own scripts, which build_window puts after the bridge's.
platform::WindowOptions window_options(const std::string& label, const std::string& url, bool maximized);

Result<Window> build_window(const AppHandle& app, const std::string& label, const PageAddress& address,
                            bool maximized);

// Makes the window prefer native tabs. Best effort: failures are ignored.
void enable_preferred_tabbing(const AppHandle& app, const Window& window);

}  // namespace lomis
