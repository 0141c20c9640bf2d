#pragma once
// The style sheet that gives one window its title-bar look. Pure text, so the colour
// arithmetic can be checked without a display.

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace lomis::platform::gtk {

struct TitlebarLook {
  // The header bar draws nothing of its own, so the window's colour shows through it.
  bool transparent = false;
  std::optional<Color> background;
};

// `widget_name` is the window's unique CSS name (letters, digits and '-').
std::string titlebar_css(std::string_view widget_name, const TitlebarLook& look);

// One colour as CSS: components clamped to 0..1 (NaN counts as 0), channels as 0..255.
std::string css_rgba(Color color);

}  // namespace lomis::platform::gtk
