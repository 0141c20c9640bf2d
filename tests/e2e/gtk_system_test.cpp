// The GTK backend's reach into the desktop: the window icon, the dark preference, and
// what the program writes to its error stream.

#include <glib/gstdio.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "child_process.h"
#include "fake_settings_portal.h"
#include "gtk_backend_fixture.h"

namespace lomis::testing {
namespace {

// The icon name the themed icon must be found under.
constexpr const char* kApplicationId = "com.lomis.desktop.e2e";

std::vector<uint8_t> icon_pixels(uint8_t seed) {
  std::vector<uint8_t> rgba(32 * 32 * 4);
  // A 32 by 32 RGBA pattern that differs per seed; with seed 1, bytes 0 and 1 are 1 and 8.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * 7 + seed) % 256);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // opaque, so no premultiplication blurs the values
  return rgba;
}

// The themed icon GTK finds for the application's name, as a file and as pixels.
struct FoundIcon {
  std::string path;
  std::vector<uint8_t> rgba;
};

// Returns nullopt when the theme has no icon under the application id, or when its file has no
// local path or cannot be loaded as a texture.
std::optional<FoundIcon> find_themed_icon() {
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  if (!gtk_icon_theme_has_icon(theme, kApplicationId)) return std::nullopt;
  // Looked up at 32 pixels and scale 1, the size icon_pixels produces, so the 32*4 byte stride
  // below matches.
  GtkIconPaintable* icon =
      gtk_icon_theme_lookup_icon(theme, kApplicationId, nullptr, 32, 1, GTK_TEXT_DIR_NONE, GtkIconLookupFlags{});
  GFile* file = gtk_icon_paintable_get_file(icon);
  std::optional<FoundIcon> found;
  if (file != nullptr) {
    char* path = g_file_get_path(file);
    GdkTexture* texture = gdk_texture_new_from_file(file, nullptr);
    if (path != nullptr && texture != nullptr) {
      // Both the path and the texture are needed; whatever was obtained is still freed below
      // either way.
      FoundIcon result{path, std::vector<uint8_t>(32 * 32 * 4)};
      // gdk_texture_download writes premultiplied BGRA (native-endian ARGB32).
      std::vector<uint8_t> argb(32 * 32 * 4);
      gdk_texture_download(texture, argb.data(), 32 * 4);
      for (size_t i = 0; i < argb.size(); i += 4) {
        // Swaps bytes 0 and 2 of each pixel to turn BGRA into RGBA; since every test pixel is
        // opaque, premultiplied and straight values are equal.
        result.rgba[i] = argb[i + 2];
        result.rgba[i + 1] = argb[i + 1];
        result.rgba[i + 2] = argb[i];
        result.rgba[i + 3] = argb[i + 3];
      }
      found = std::move(result);
    }
    if (texture != nullptr) g_object_unref(texture);
    g_free(path);
    g_object_unref(file);
  }
  g_object_unref(icon);
  return found;
}

// The default icon is published as a themed icon named after the application id; replacing it
// removes the old file, mismatched pixels are ignored, and destroying the platform removes the
// last file.
TEST_F(GtkBackendTest, DefaultWindowIconBecomesTheApplicationsThemedIcon) {
  const std::vector<uint8_t> first = icon_pixels(1);
  const std::vector<uint8_t> second = icon_pixels(90);
  // Set before the display is open: it must be applied once the loop starts.
  platform_->set_default_window_icon({32, 32, first});
  std::string first_path;
  std::string second_path;

  run_script(*platform_, [&] {
    // The default icon is referred to by name, the application id.
    EXPECT_STREQ(gtk_window_get_default_icon_name(), kApplicationId);
    auto found = find_themed_icon();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->rgba, first);
    first_path = found->path;

    platform_->set_default_window_icon({32, 32, second});
    found = find_themed_icon();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->rgba, second);
    second_path = found->path;
    // Each replacement writes a file at a new path and removes the one it replaced.
    EXPECT_FALSE(g_file_test(first_path.c_str(), G_FILE_TEST_EXISTS)) << "the replaced icon was left behind";

    // Pixels that do not match their size are refused; the icon in place stays.
    const std::vector<uint8_t> short_pixels(32 * 31 * 4, 0);
    // One row short: 32 by 32 needs 4096 bytes, these are 3968; the 0 by 0 icon with no pixels
    // below must not take effect either.
    platform_->set_default_window_icon({32, 32, short_pixels});
    platform_->set_default_window_icon({0, 0, {}});
    found = find_themed_icon();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->rgba, second);
  });
  ASSERT_FALSE(second_path.empty());
  // Destroying the platform, not just ending the loop, must remove the icon file.
  platform_.reset();
  EXPECT_FALSE(g_file_test(second_path.c_str(), G_FILE_TEST_EXISTS)) << "the icon outlived the platform";
}

// A private configuration directory, optionally asking GTK for its dark theme.
class ConfigHome {
 public:
  // The directory starts empty; only with prefer_dark does it get gtk-4.0/settings.ini turning on
  // the dark-theme setting.
  explicit ConfigHome(bool prefer_dark) {
    char* directory = g_dir_make_tmp("lomis-e2e-config-XXXXXX", nullptr);
    path_ = directory;
    g_free(directory);
    if (prefer_dark) {
      g_mkdir_with_parents((path_ + "/gtk-4.0").c_str(), 0700);
      std::ofstream(path_ + "/gtk-4.0/settings.ini") << "[Settings]\ngtk-application-prefer-dark-theme=1\n";
    }
  }
  // Removes innermost first; the file and subdirectory removals simply fail when prefer_dark was
  // false and they were never made.
  ~ConfigHome() {
    g_remove((path_ + "/gtk-4.0/settings.ini").c_str());
    g_rmdir((path_ + "/gtk-4.0").c_str());
    g_rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(GtkDarkPreference, PortalAnswerWinsWhenDarkElseGtkSettingsNeverAHang) {
  // kNoBus points the bus address at a path with no socket; kAnswers0 and kAnswers1 run the fake
  // portal on a private bus with that answer; kSilent runs it with no answer.
  enum class Portal { kNoBus, kAnswers0, kAnswers1, kSilent };
  struct Case {
    const char* name;
    Portal portal;
    bool gtk_prefers_dark;
    bool expect_dark;
  };
  // A portal answer of 1 means dark on its own, an answer of 0 falls back to the GTK setting, and
  // a portal that never answers must still let the child finish.
  const Case cases[] = {
      {"no session bus, no preference", Portal::kNoBus, false, false},
      {"no session bus, GTK prefers dark", Portal::kNoBus, true, true},
      {"portal prefers dark", Portal::kAnswers1, false, true},
      {"portal has no preference, GTK prefers dark", Portal::kAnswers0, true, true},
      {"portal has no preference", Portal::kAnswers0, false, false},
      {"portal never answers", Portal::kSilent, false, false},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigHome config(c.gtk_prefers_dark);
    EnvironmentChanges environment{{"XDG_CONFIG_HOME", config.path()}};
    std::optional<PrivateSessionBus> bus;
    std::optional<FakeSettingsPortal> portal;
    if (c.portal == Portal::kNoBus) {
      environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/lomis-e2e-bus";
    } else {
      bus.emplace();
      // An empty address means the private dbus-daemon could not start, so the case cannot go on.
      ASSERT_FALSE(bus->address().empty()) << "dbus-daemon did not start";
      environment["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
      std::optional<uint32_t> answer;
      if (c.portal == Portal::kAnswers0) answer = 0;
      if (c.portal == Portal::kAnswers1) answer = 1;
      portal.emplace(bus->address(), answer);
      ASSERT_TRUE(portal->ready());
    }

    // The child may take up to 30 seconds overall, but the check below requires its reported
    // elapsed time under 1500 ms.
    ChildResult child = run_child("dark-preference", environment, 30s);
    ASSERT_EQ(child.exit_code, 0) << child.errors;
    EXPECT_EQ(child.errors, "");
    std::optional<std::string> dark;
    long elapsed_ms = -1;
    char dark_digit = '?';
    // The child prints, for example, dark=1 elapsed_ms=12; sscanf must fill both fields, otherwise
    // dark stays empty and the raw output is shown in the failure.
    if (std::sscanf(child.output.c_str(), "dark=%c elapsed_ms=%ld", &dark_digit, &elapsed_ms) == 2) {
      dark = std::string(1, dark_digit);
    }
    ASSERT_TRUE(dark) << child.output;
    EXPECT_EQ(*dark, c.expect_dark ? "1" : "0");
    EXPECT_LT(elapsed_ms, 1500) << "the dark preference held up the main thread";
  }
}

TEST(GtkRendererChoice, DmabufRendererIsTurnedOffUnlessTheUserChose) {
  struct Case {
    std::optional<std::string> user_value;
    std::string seen;
  };
  // When WEBKIT_DISABLE_DMABUF_RENDERER is unset the child sees 1; a value the user set, 0 or 1,
  // passes through unchanged.
  const Case cases[] = {{std::nullopt, "1\n"}, {"0", "0\n"}, {"1", "1\n"}};
  for (const Case& c : cases) {
    ChildResult child = run_child("dmabuf-setting", {{"WEBKIT_DISABLE_DMABUF_RENDERER", c.user_value}});
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_EQ(child.output, c.seen) << c.user_value.value_or("(unset)");
  }
}

// A whole session in a child process must leave its error stream empty.
TEST(GtkQuietOutput, AnOrdinarySessionWritesNothingToTheErrorStream) {
  ChildResult child = run_child("open-page-and-close", {}, 60s);
  EXPECT_EQ(child.exit_code, 0);
  EXPECT_EQ(child.errors, "");
}

// With both display variables removed from the child's environment, it must exit with status 1
// after exactly one line.
TEST(GtkQuietOutput, NoDisplayIsAFatalFailureWithOneLine) {
  ChildResult child = run_child("run-without-display", {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
  EXPECT_EQ(child.exit_code, 1);
  EXPECT_EQ(child.errors, "lomis: cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY reaches one)\n");
}

}  // namespace
}  // namespace lomis::testing
