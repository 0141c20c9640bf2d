// The "opener" group as the page calls it, with the headless platform recording what it is
// asked to open or reveal.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/opener_group.h"
#include "../bridge/program_app_fixture.h"

namespace lomis {
namespace {

namespace fs = std::filesystem;
using platform::HeadlessLaunch;

// Fixture over ProgramAppTest, which provides app_, platform_ and the call, value_of and error_of
// helpers used below. It adds a temporary directory that is created only on demand.
class OpenerGroupTest : public test_support::ProgramAppTest {
 protected:
  void TearDown() override {
    // Only tests that called fixture() set directory_, so the others have nothing to remove.
    if (!directory_.empty()) fs::remove_all(directory_);
  }

  // A fresh directory holding a file, a folder and a link to the file.
  fs::path fixture() {
    // The process id in the name keeps concurrently running test binaries apart. Removing first
    // clears anything left by an earlier run that ended before TearDown.
    directory_ = fs::temp_directory_path() / ("lomis_opener_" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_ / "folder");
    std::ofstream(directory_ / "report.txt") << "x";
    // The link's target is absolute, so resolving "folder/link to report" leads straight to
    // report.txt.
    fs::create_symlink(directory_ / "report.txt", directory_ / "folder" / "link to report");
    // The canonical form resolves any links in the temporary directory itself. That way the
    // expected paths built from root compare equal to the resolved paths the reveal command hands
    // to the platform.
    return fs::canonical(directory_);
  }

  fs::path directory_;
};

// The group order is fixed: deep-link first, opener second. Opener's page script is the link
// script, which must name open_url. Deep-link carries no script.
TEST_F(OpenerGroupTest, RegisteredSecondWithTheLinkScriptAsTheFirstGroupScript) {
  const std::vector<std::string>& names = app_->group_names();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "deep-link");
  EXPECT_EQ(names[1], "opener");
  const CommandGroup* opener = app_->group("opener");
  ASSERT_NE(opener, nullptr);
  EXPECT_EQ(opener->page_script, open_links_script());
  EXPECT_NE(open_links_script().find("plugin:opener|open_url"), std::string::npos);
  const CommandGroup* deep_link = app_->group("deep-link");
  ASSERT_NE(deep_link, nullptr);
  EXPECT_EQ(deep_link->page_script, "");
  // With open_clicked_links off, the group injects no page script at all.
  EXPECT_EQ(opener_group({.open_clicked_links = false}).page_script, "");
}

TEST_F(OpenerGroupTest, AnEntryInTheGroupSettingsMustBeAnObject) {
  const CommandGroup group = opener_group();
  const OrderedJson object = OrderedJson::object();
  const OrderedJson null_entry = nullptr;
  const OrderedJson text = "yes";
  // Absent settings and a JSON null are both accepted like an empty object. Any other JSON type is
  // refused with the message below.
  EXPECT_TRUE(group.initialize(*app_, nullptr));
  EXPECT_TRUE(group.initialize(*app_, &null_entry));
  EXPECT_TRUE(group.initialize(*app_, &object));
  Status refused = group.initialize(*app_, &text);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "opener settings: must be an object");
}

// The allowed URLs keep their spaces and quotes unchanged, so nothing is escaped on the way to the
// platform.
TEST_F(OpenerGroupTest, OpenUrlOpensWhatTheScopeAllowsWithTheDefaultHandler) {
  const std::vector<std::string> allowed = {"https://example.com/a b?c=\"d\"", "mailto:x@example.com", "tel:+123",
                                            "http://127.0.0.1/"};
  for (const std::string& url : allowed) EXPECT_EQ(value_of(call("plugin:opener|open_url", {{"url", url}})), nullptr);

  struct Refused {
    OrderedJson args;
    const char* error;
  };
  const std::vector<Refused> refused = {
      {{{"url", "ftp://example.com/"}}, "Not allowed to open url ftp://example.com/"},
      {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
      {{{"url", "https://example.com/"}, {"with", "Safari"}}, "Not allowed to open url https://example.com/ with Safari"},
      {{{"url", "https://example.com/"}, {"with", "inAppBrowser"}},
       "Not allowed to open url https://example.com/ with inAppBrowser"},
      {OrderedJson::object(), "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {{{"url", 7}}, "invalid args `url` for command `open_url`: invalid type: integer `7`, expected a string"},
      {{{"url", "https://example.com/"}, {"with", false}},
       "invalid args `with` for command `open_url`: invalid type: boolean `false`, expected a string"},
  };
  // The dumped arguments name the failing case in the test output.
  for (const Refused& r : refused) EXPECT_EQ(error_of(call("plugin:opener|open_url", r.args)), r.error) << r.args.dump();

  std::vector<HeadlessLaunch> expected;
  for (const std::string& url : allowed) expected.push_back({.kind = HeadlessLaunch::Kind::default_handler, .target = url});
  // Only the four allowed URLs reach the platform, in call order, each as a default-handler
  // launch. No refused call, whether for scope or for argument type, records a launch.
  EXPECT_EQ(platform_.launches(), expected);
}

TEST_F(OpenerGroupTest, ALauncherThatCannotStartIsTheCommandsError) {
  // The headless platform fails every launch with this text, and the command must return it
  // unchanged as its error.
  platform_.launch_error = "cannot start xdg-open: No such file or directory";
  EXPECT_EQ(error_of(call("plugin:opener|open_url", {{"url", "https://example.com/"}})),
            "cannot start xdg-open: No such file or directory");
}

TEST_F(OpenerGroupTest, RevealShowsTheCanonicalPathsInOrder) {
  fs::path root = fixture();
  // The relative entry "../folder/./" is resolved against the current directory. From root/folder
  // it becomes root/folder.
  fs::current_path(root / "folder");
  OrderedJson paths = {(root / "folder" / "link to report").string(), "../folder/./", (root / "report.txt").string()};
  EXPECT_EQ(value_of(call("plugin:opener|reveal_item_in_dir", {{"paths", paths}})), nullptr);
  // The current directory is moved back out before TearDown deletes the tree it points into.
  fs::current_path(fs::temp_directory_path());
  // One reveal launch carries all three paths in the given order, duplicates kept. The link
  // becomes report.txt and the relative entry becomes folder.
  std::vector<HeadlessLaunch> expected = {
      {.kind = HeadlessLaunch::Kind::reveal,
       .paths = {(root / "report.txt").string(), (root / "folder").string(), (root / "report.txt").string()}}};
  EXPECT_EQ(platform_.launches(), expected);
}

// A dangling link and a path through a regular file each fail to resolve. The first case shows
// that a good path earlier in the list does not let the call go ahead.
TEST_F(OpenerGroupTest, RevealRefusesTheWholeListAtTheFirstPathThatCannotBeResolved) {
  fs::path root = fixture();
  fs::create_symlink(root / "gone", root / "dangling");
  struct Case {
    OrderedJson args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"paths", {(root / "report.txt").string(), (root / "missing").string()}}}, "No such file or directory"},
      {{{"paths", {(root / "dangling").string()}}}, "No such file or directory"},
      {{{"paths", {(root / "report.txt" / "inside").string()}}}, "Not a directory"},
      {{{"paths", {""}}}, "No such file or directory"},
      {OrderedJson::object(),
       "invalid args `paths` for command `reveal_item_in_dir`: command reveal_item_in_dir missing required key paths"},
      {{{"paths", (root / "report.txt").string()}},
       "invalid args `paths` for command `reveal_item_in_dir`: invalid type: string \"" + (root / "report.txt").string() +
           "\", expected a sequence"},
      {{{"paths", {1}}}, "invalid args `paths` for command `reveal_item_in_dir`: invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(call("plugin:opener|reveal_item_in_dir", c.args)), c.error) << c.args.dump();
  }
  // No case, not even the first one with a valid leading path, asked the platform for a reveal.
  EXPECT_TRUE(platform_.launches().empty());
}

TEST_F(OpenerGroupTest, RevealOfNothingSucceedsWithoutAskingTheFileManager) {
  // An empty list answers null and makes no launch.
  EXPECT_EQ(value_of(call("plugin:opener|reveal_item_in_dir", {{"paths", OrderedJson::array()}})), nullptr);
  EXPECT_TRUE(platform_.launches().empty());
}

TEST_F(OpenerGroupTest, AFileManagerFailureIsTheCommandsError) {
  fs::path root = fixture();
  platform_.launch_error = "cannot show the items in the file manager: no file manager";
  EXPECT_EQ(error_of(call("plugin:opener|reveal_item_in_dir", {{"paths", {(root / "report.txt").string()}}})),
            "cannot show the items in the file manager: no file manager");
}

// open_path is refused by the permission check before any launch is attempted.
TEST_F(OpenerGroupTest, OpenPathIsNotGranted) {
  EXPECT_EQ(error_of(call("plugin:opener|open_path", {{"path", "/tmp"}})),
            "Command plugin:opener|open_path not allowed by ACL");
  EXPECT_TRUE(platform_.launches().empty());
}

}  // namespace
}  // namespace lomis
