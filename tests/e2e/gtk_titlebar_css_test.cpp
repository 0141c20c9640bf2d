// The title-bar style sheet: the only place where the window colour is clamped.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/gtk/gtk_titlebar_css.h"

namespace lomis::platform::gtk {
namespace {

// Each component is clamped to 0..1, scaled by 255 and rounded: 1.5 gives 255, 0.5 gives 127.5 and
// so 128, 0.0019 gives 0.48 and so 0, 0.0021 gives 0.54 and so 1. NaN counts as 0 and infinities
// clamp to the ends; alpha prints three decimals, so 0.0004 gives 0.000 and 2 gives 1.000.
TEST(GtkTitlebarCss, ColourComponentsAreClampedAndRoundedOnlyInTheStyleSheet) {
  const double nan = std::nan("");
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    Color color;
    const char* css;
  };
  const Case cases[] = {
      {{28 / 255.0, 33 / 255.0, 39 / 255.0, 1}, "rgba(28,33,39,1.000)"},
      {{246 / 255.0, 247 / 255.0, 249 / 255.0, 1}, "rgba(246,247,249,1.000)"},
      {{1.5, -0.25, 0.5, 0.25}, "rgba(255,0,128,0.250)"},
      {{nan, infinity, -infinity, nan}, "rgba(0,255,0,0.000)"},
      {{0, 0, 0, 2}, "rgba(0,0,0,1.000)"},
      {{0.0019, 0.0021, 1, 0.0004}, "rgba(0,1,255,0.000)"},
  };
  for (const Case& c : cases) EXPECT_EQ(css_rgba(c.color), c.css);
}

// No options give an empty sheet; a background colours only the window with that id, and
// transparency clears only that window's header bar, focused or not.
TEST(GtkTitlebarCss, StyleSheetNamesOnlyItsOwnWindow) {
  EXPECT_EQ(titlebar_css("lomis-window-4", {}), "");
  EXPECT_EQ(titlebar_css("lomis-window-4", {.transparent = false, .background = Color{0, 0, 0, 1}}),
            "#lomis-window-4 { background-color: rgba(0,0,0,1.000); }\n");
  EXPECT_EQ(titlebar_css("lomis-window-4", {.transparent = true, .background = std::nullopt}),
            "#lomis-window-4 > headerbar, #lomis-window-4 > headerbar:backdrop { background: none; "
            "box-shadow: none; border-color: transparent; }\n");
}

}  // namespace
}  // namespace lomis::platform::gtk
