// The application's own update check: what the user sees after an automatic and after a
// manual run, against a release store on 127.0.0.1.

#include "update/update_flow.h"

#include <gtest/gtest.h>

#include "app/menu.h"
#include "updater_app_fixture.h"

namespace lomis {
namespace {

using platform::HeadlessMessageBox;
using platform::MenuItemState;

// Adds the application menu and helpers on top of the updater fixture, whose bundle starts out
// holding the installed program and whose update endpoint is the loopback store.
class UpdateFlowTest : public test::UpdaterAppTest {
 protected:
  void SetUp() override {
    UpdaterAppTest::SetUp();
    // The restart item is read from this menu, so without it restart_item returns nothing and
    // every comparison with kUntouched fails.
    ASSERT_TRUE(install_application_menu(*app_));
  }

  // Runs a check to its end, then lets the boxes it asked for come up.
  void run_check(bool manual) {
    run_update_check(*app_, manual);
    // The predicate never turns true, so this always waits the full 50 ms, giving boxes requested
    // by the check time to appear before the test counts them.
    platform_.wait_until([] { return false; }, std::chrono::milliseconds(50));
  }

  std::optional<MenuItemState> restart_item() const { return platform_.menu_item("restart_update"); }

  // Title and message of every box shown, in order.
  std::vector<std::pair<std::string, std::string>> boxes() const {
    std::vector<std::pair<std::string, std::string>> shown;
    for (const HeadlessMessageBox& box : platform_.message_boxes()) shown.emplace_back(box.request.title, box.request.message);
    return shown;
  }

  // The restart item while no update is installed: the label without a version and the flag false.
  // After an install the tests expect the versioned label and the flag true.
  inline static const MenuItemState kUntouched{"Restart to Install Update", false};
};

TEST_F(UpdateFlowTest, FailuresAreSilentInTheAutomaticRunAndReportedInTheManualOne) {
  struct Case {
    const char* name;
    std::function<void(UpdateFlowTest&)> store;
    std::string message;  // a prefix when it ends with "*"
  };
  // All cases run in turn on one fixture, so each case's setup overwrites the store's routes from
  // the case before, and box counts are taken relative to what earlier cases left.
  const Case cases[] = {
      {"store without a manifest", [](UpdateFlowTest&) {}, "Couldn't check for updates: *"},
      {"up to date", [](UpdateFlowTest& t) { t.serve_manifest("0.0.3", "c2ln"); }, "LOMIS is up to date (v0.0.3)."},
      {"bad signature",
       [](UpdateFlowTest& t) {
         // The archive is served, but the manifest's signature is made over different bytes, so it
         // cannot match the download.
         t.publish_release("the new program 1.5.0");
         t.serve_manifest("1.5.0", test::sign_for_manifest("other bytes"));
       },
       "Couldn't download the update: The signature verification failed"},
      {"archive missing",
       [](UpdateFlowTest& t) {
         // The archive route answers 404, so the manual run reports the download status as the
         // failure.
         t.store_.serve("/release.tar.gz", test::body_response("gone", 404));
         t.serve_manifest("1.5.0", test::sign_for_manifest("the archive"));
       },
       "Couldn't download the update: `Download request failed with status: 404 Not Found`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.store(*this);
    // Earlier cases have already shown boxes, so only the growth from this count is checked.
    size_t before = platform_.message_boxes().size();
    run_check(/*manual=*/false);
    EXPECT_EQ(platform_.message_boxes().size(), before);
    EXPECT_EQ(restart_item(), kUntouched);

    run_check(/*manual=*/true);
    ASSERT_EQ(platform_.message_boxes().size(), before + 1);
    const platform::MessageBoxRequest box = platform_.message_boxes().back().request;
    // Only the up-to-date outcome is titled "Check for Updates"; every failure is titled "Update
    // Error".
    bool up_to_date = c.message.starts_with("LOMIS is up to date");
    EXPECT_EQ(box.title, up_to_date ? "Check for Updates" : "Update Error");
    // For a prefix, the "*" is dropped and the message must also be longer than the pattern
    // including its star. For "Couldn't check for updates: *" that means a 28-character prefix and
    // at least 30 characters in all, so at least two characters of reason.
    if (c.message.ends_with("*")) {
      EXPECT_TRUE(box.message.starts_with(c.message.substr(0, c.message.size() - 1))) << box.message;
      EXPECT_GT(box.message.size(), c.message.size()) << box.message;
    } else {
      EXPECT_EQ(box.message, c.message);
    }
    EXPECT_EQ(box.kind, platform::MessageKind::info);
    EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(box.parent_label, "");
    EXPECT_EQ(restart_item(), kUntouched);
    // Even the bad-signature case, which downloaded an archive, must leave the installed program
    // in place.
    EXPECT_EQ(test::read_file(bundle_ / "lomis"), test::kInstalledProgram);
  }
}

TEST_F(UpdateFlowTest, TheAutomaticRunInstallsSilentlyAndLightsUpTheRestartItem) {
  std::string archive = publish_release("the new program 1.5.0");
  serve_manifest("1.5.0", test::sign_for_manifest(archive));
  run_check(/*manual=*/false);
  EXPECT_EQ(test::read_file(bundle_ / "lomis"), "the new program 1.5.0");
  // The automatic run shows no box at all; the only visible sign of the install is the versioned,
  // enabled restart item.
  EXPECT_EQ(restart_item(), (MenuItemState{"Restart to Install Update (v1.5.0)", true}));
  EXPECT_TRUE(platform_.message_boxes().empty());
}

TEST_F(UpdateFlowTest, TheManualRunOffersToRestartAndLaterLeavesTheItemLit) {
  std::string archive = publish_release("the new program 1.5.0");
  serve_manifest("1.5.0", test::sign_for_manifest(archive));
  run_check(/*manual=*/true);
  EXPECT_EQ(test::read_file(bundle_ / "lomis"), "the new program 1.5.0");
  ASSERT_EQ(platform_.message_boxes().size(), 1u);
  const platform::MessageBoxRequest box = platform_.message_boxes()[0].request;
  EXPECT_EQ(box.title, "Update Ready");
  EXPECT_EQ(box.message, "LOMIS 1.5.0 has been downloaded. Restart now to finish updating?");
  EXPECT_EQ(box.buttons, (std::vector<std::string>{"Restart Now", "Later"}));
  // The first button, "Restart Now", is the default.
  EXPECT_EQ(box.default_button, 0u);
  EXPECT_EQ(box.parent_label, "");

  // Answers the only box with its second button, "Later", after which the restart item must still
  // offer the installed version.
  ASSERT_TRUE(platform_.answer_message_box(0, 1));
  EXPECT_EQ(restart_item(), (MenuItemState{"Restart to Install Update (v1.5.0)", true}));
}

}  // namespace
}  // namespace lomis
