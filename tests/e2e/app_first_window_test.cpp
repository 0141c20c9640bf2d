// The program's first window on the GTK backend, as the user and the web application see it.

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "child_process.h"

namespace lomis::testing {
namespace {

std::map<std::string, std::string> parse_report(const std::string& output) {
  std::map<std::string, std::string> report;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    size_t equals = line.find('=');
    if (equals != std::string::npos) report[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return report;
}

TEST(AppFirstWindow, OneMaximizedWindowOnTheWebApplicationWithTheDesktopsTitleBarColour) {
  struct Case {
    const char* name;
    bool gtk_prefers_dark;
    const char* titlebar;
  };
  const Case cases[] = {
      {"light desktop", false, "rgb(246,247,249)"},
      {"dark desktop", true, "rgb(28,33,39)"},
  };

  // Each case runs its own child in a fresh, empty config directory, so one case's theme
  // preference cannot reach the other.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char* directory = g_dir_make_tmp("lomis-e2e-config-XXXXXX", nullptr);
    const std::string config = directory;
    g_free(directory);
    // Only the dark case writes settings.ini; the light case relies on GTK's default, which is not
    // dark.
    if (c.gtk_prefers_dark) {
      g_mkdir_with_parents((config + "/gtk-4.0").c_str(), 0700);
      std::ofstream(config + "/gtk-4.0/settings.ini") << "[Settings]\ngtk-application-prefer-dark-theme=1\n";
    }

    // The test session's bus has no settings portal: the preference comes from GTK's settings.
    ChildResult child = run_child("report-first-window", {{"XDG_CONFIG_HOME", config}});
    // Cleanup runs before any assertion, because a failing ASSERT returns from the test and would
    // leave the directory behind. In the light case the file and subdirectory do not exist, and
    // their removal just fails.
    g_remove((config + "/gtk-4.0/settings.ini").c_str());
    g_rmdir((config + "/gtk-4.0").c_str());
    g_rmdir(config.c_str());

    ASSERT_FALSE(child.timed_out);
    EXPECT_EQ(child.exit_code, 0) << child.errors;
    EXPECT_EQ(child.errors, "");
    auto report = parse_report(child.output);
    EXPECT_EQ(report["labels"], "main");
    EXPECT_EQ(report["toplevels"], "1");
    EXPECT_EQ(report["maximized"], "yes");
    EXPECT_EQ(report["url"], report["server_url"]);
    EXPECT_EQ(report["user_agent"],
              "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/131.0.0.0 Safari/537.36");
    EXPECT_EQ(report["min_inner_size"], "1024x768");
    EXPECT_EQ(report["web_view_size_request"], "1024x768");
    // atoi turns a missing key into 0, so a missing report line fails these bounds.
    EXPECT_GE(std::atoi(report["wm_min_width"].c_str()), 1024);
    EXPECT_GE(std::atoi(report["wm_min_height_below_header"].c_str()), 768);
    EXPECT_EQ(report["titlebar"], c.titlebar);
  }
}

}  // namespace
}  // namespace lomis::testing
