/*
 * Checks gtk_accelerator, which turns a menu accelerator string into GTK accelerator syntax or
 * into an error whose message quotes the input in backticks.
 */
#include "platform/gtk/gtk_menu_accelerator.h"

#include <gtest/gtest.h>

namespace lomis::platform::gtk {
namespace {

TEST(GtkMenuAccelerator, CommandKeysBecomeControl) {
  struct Case {
    const char* accelerator;
    const char* gtk;
  };
  // Command and CmdOrCtrl spellings in any case become <Control>, modifiers keep their order, a
  // letter key is lowercased while a named key such as F4 is kept, and a literal + key becomes
  // plus.
  const Case cases[] = {
      {"CmdOrCtrl+N", "<Control>n"},
      {"CmdOrCtrl+T", "<Control>t"},
      {"CommandOrControl+Shift+Z", "<Control><Shift>z"},
      {"cmd+alt+h", "<Control><Alt>h"},
      {"Ctrl++", "<Control>plus"},
      {"Alt+F4", "<Alt>F4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accelerator);
    auto converted = gtk_accelerator(c.accelerator);
    ASSERT_TRUE(converted) << converted.error().message;
    EXPECT_EQ(*converted, c.gtk);
  }
}

TEST(GtkMenuAccelerator, UnreadableAcceleratorsAreErrorsNamingThem) {
  // An empty string, a missing key, an unknown modifier and an unknown key name all fail with the
  // same message form.
  for (const char* accelerator : {"", "CmdOrCtrl+", "Hyper+N", "CmdOrCtrl+NoSuchKey"}) {
    SCOPED_TRACE(accelerator);
    auto converted = gtk_accelerator(accelerator);
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error().message, std::string("invalid accelerator `") + accelerator + "`");
  }
}

}  // namespace
}  // namespace lomis::platform::gtk
