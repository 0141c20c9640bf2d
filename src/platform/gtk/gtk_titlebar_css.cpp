#include "platform/gtk/gtk_titlebar_css.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lomis::platform::gtk {
namespace {

// The colour is passed on unclamped; only CSS needs the 0..1 range, and it must get a number.
double unit_interval(double component) {
  if (std::isnan(component)) return 0;
  return std::clamp(component, 0.0, 1.0);
}

int channel(double component) { return static_cast<int>(std::lround(unit_interval(component) * 255)); }

}  // namespace

std::string css_rgba(Color color) {
  // snprintf with "%g" would follow the C locale only if nobody changed it; alpha is
  // written with integer arithmetic instead, to three decimals.
  long alpha_thousandths = std::lround(unit_interval(color.alpha) * 1000);
  char text[64];
  std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%ld.%03ld)", channel(color.red), channel(color.green),
                channel(color.blue), alpha_thousandths / 1000, alpha_thousandths % 1000);
  return text;
}

std::string titlebar_css(std::string_view widget_name, const TitlebarLook& look) {
  const std::string id = "#" + std::string(widget_name);
  std::string css;
  if (look.background) css += id + " { background-color: " + css_rgba(*look.background) + "; }\n";
  if (look.transparent) {
    // :backdrop is listed too: themes repaint the header bar when the window loses focus.
    css += id + " > headerbar, " + id +
           " > headerbar:backdrop { background: none; box-shadow: none; border-color: transparent; }\n";
  }
  return css;
}

}  // namespace lomis::platform::gtk
