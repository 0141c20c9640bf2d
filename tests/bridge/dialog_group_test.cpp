// The dialog group on the headless platform: refused for the hosted page, and, as a grant
// would let calls through, the boxes and panels it shows and what the page gets back.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "bridge/dialog_allowed_locations.h"
#include "bridge/dialog_message_box.h"
#include "dialog_app_fixture.h"

namespace lomis {
namespace {

using platform::FilePanelKind;
using platform::MessageKind;
using test_support::DialogAppTest;

// group_names lists the groups in registration order. at returns names.size() for a missing name,
// which the ASSERT_LT rules out before the positional checks.
TEST_F(DialogAppTest, RunRegistersTheGroupRightAfterProcessAndBeforeTheShellsOwn) {
  const std::vector<std::string>& names = app_->group_names();
  auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  ASSERT_LT(at("dialog"), static_cast<long>(names.size()));
  EXPECT_EQ(at("dialog"), at("process") + 1);
  EXPECT_EQ(at("path"), at("dialog") + 1);
}

TEST_F(DialogAppTest, TheHostedPageIsRefusedEveryDialogCommandAndNothingIsShown) {
  // Sent through the real call path, every dialog command, including confirm and ask, is answered
  // with the refusal text.
  const std::vector<std::pair<std::string, OrderedJson>> calls = {
      {"plugin:dialog|message", {{"message", "hi"}}},
      {"plugin:dialog|open", {{"options", {{"multiple", true}}}}},
      {"plugin:dialog|save", {{"options", OrderedJson::object()}}},
      {"plugin:dialog|confirm", {{"message", "sure?"}}},
      {"plugin:dialog|ask", {{"message", "sure?"}}},
  };
  for (const auto& [command, body] : calls) {
    EXPECT_EQ(error_of(call(command, body)), "Command " + command + " not allowed by ACL");
  }
  // drain runs main-thread work for a short while, so a dialog posted after the refusal would
  // still be counted here.
  drain();
  EXPECT_EQ(dialogs_shown(), 0u);
}

TEST_F(DialogAppTest, AMessageBoxIsShownOnTheCallingWindowAndAnswersThePressedButton) {
  struct Case {
    OrderedJson body;
    MessageKind kind;
    std::string title;
    std::vector<std::string> buttons;
    std::optional<size_t> pressed;
    OrderedJson result;
  };
  // Each case gives the body, then the kind, title and labels expected on the shown box, then the
  // button index the test presses (nullopt closes the box without a button), and finally the
  // string the page gets back. "ERROR" shows that kinds match regardless of case, and "notice"
  // falls back to info. A missing title uses the default title. Closing the OkCancel box answers
  // "Cancel", its last button.
  const std::vector<Case> cases = {
      {{{"message", "Saved."}}, MessageKind::info, "LOMIS", {"OK"}, 0, "Ok"},
      {{{"message", "Disk full"}, {"kind", "ERROR"}, {"title", "Backup"}}, MessageKind::error, "Backup", {"OK"}, 0, "Ok"},
      {{{"message", "Replace?"}, {"kind", "notice"}, {"buttons", "YesNo"}}, MessageKind::info, "LOMIS", {"Yes", "No"}, 1, "No"},
      {{{"message", "Quit?"}, {"kind", "warning"}, {"buttons", "OkCancel"}},
       MessageKind::warning, "LOMIS", {"OK", "Cancel"}, std::nullopt, "Cancel"},
      {{{"message", "Unsaved"}, {"buttons", {{"YesNoCancelCustom", {"Save", "Don't Save", "Back"}}}}},
       MessageKind::info, "LOMIS", {"Save", "Don't Save", "Back"}, 1, "Don't Save"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.body.dump());
    auto played = play("message", c.body);
    // Earlier boxes stay recorded after they are answered, so the count grows by one per case and
    // index i addresses this case's box.
    ASSERT_TRUE(settle([&] { return platform_.message_boxes().size() == i + 1; }));
    // The page waits for the user: nothing is answered before a button is pressed.
    EXPECT_EQ(played->answers, 0);
    const platform::MessageBoxRequest shown = platform_.message_boxes()[i].request;
    EXPECT_EQ(shown.kind, c.kind);
    EXPECT_EQ(shown.title, c.title);
    EXPECT_EQ(shown.message, c.body["message"].get<std::string>());
    EXPECT_EQ(shown.buttons, c.buttons);
    EXPECT_EQ(shown.default_button, 0u);
    EXPECT_EQ(shown.parent_label, "main");
    // answer_message_box succeeds only for the first answer to a given box, as the check after
    // value_of confirms.
    ASSERT_TRUE(platform_.answer_message_box(i, c.pressed));
    EXPECT_EQ(value_of(played), c.result);
    EXPECT_FALSE(platform_.answer_message_box(i, 0)) << "a box is answered once";
  }
}

// play reaches the group directly and skips the permission set, so these errors come from argument
// reading, and messages use the short command name. confirm and ask are not handled by this group:
// known comes back false and no answer is ever sent.
TEST_F(DialogAppTest, ArgumentErrorsAndUnknownCommandsShowNothing) {
  EXPECT_EQ(error_of(play("message", {{"title", "t"}})),
            "invalid args `message` for command `message`: command message missing required key message");
  EXPECT_EQ(error_of(play("open", {{"options", {{"directory", 1}}}})),
            "invalid args `options` for command `open`: invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(error_of(play("save", OrderedJson::object())),
            "invalid args `options` for command `save`: command save missing required key options");
  for (const char* command : {"confirm", "ask"}) {
    bool known = true;
    auto played = play(command, {{"message", "m"}}, &known);
    EXPECT_FALSE(known) << command;
    EXPECT_EQ(played->answers, 0) << command;
  }
  drain();
  EXPECT_EQ(dialogs_shown(), 0u);
}

TEST_F(DialogAppTest, OpenPanelsAnswerByMultipleAndAllowWhatWasChosen) {
  // Two files chosen with "multiple": an array of both, and both allowed.
  auto two = play("open", {{"options", {{"multiple", true}, {"title", "Attach"}}}});
  // The panel is shown through main-thread work, so the test waits until it is recorded before
  // reading its request.
  ASSERT_TRUE(settle([&] { return platform_.file_panels().size() == 1; }));
  const platform::FilePanelRequest shown = platform_.file_panels()[0].request;
  EXPECT_EQ(shown.kind, FilePanelKind::open);
  EXPECT_TRUE(shown.multiple);
  EXPECT_EQ(shown.title, "Attach");
  EXPECT_EQ(shown.parent_label, "main");
  ASSERT_TRUE(platform_.answer_file_panel(0, std::vector<std::string>{"/home/u/a.txt", "/home/u/b.txt"}));
  // With "multiple" set, both chosen paths come back as an array, in the order they were chosen.
  EXPECT_EQ(value_of(two), OrderedJson::array({"/home/u/a.txt", "/home/u/b.txt"}));

  // One file without "multiple": the path itself.
  auto one = play("open", {{"options", OrderedJson::object()}});
  ASSERT_TRUE(settle([&] { return platform_.file_panels().size() == 2; }));
  ASSERT_TRUE(platform_.answer_file_panel(1, std::vector<std::string>{"/home/u/c.txt"}));
  EXPECT_EQ(value_of(one), "/home/u/c.txt");

  // Cancelled: null, not an error, and nothing allowed.
  auto cancelled = play("open", {{"options", {{"multiple", true}}}});
  ASSERT_TRUE(settle([&] { return platform_.file_panels().size() == 3; }));
  ASSERT_TRUE(platform_.answer_file_panel(2, std::nullopt));
  // A cancelled panel answers JSON null as a value, not as an error, so value_of yields null
  // rather than an "<error" text.
  EXPECT_EQ(value_of(cancelled), nullptr);

  // A folder chosen with "recursive": allowed with everything below it.
  auto folder = play("open", {{"options", {{"directory", true}, {"recursive", true}}}});
  ASSERT_TRUE(settle([&] { return platform_.file_panels().size() == 4; }));
  EXPECT_TRUE(platform_.file_panels()[3].request.directories);
  ASSERT_TRUE(platform_.answer_file_panel(3, std::vector<std::string>{"/srv/projects"}));
  EXPECT_EQ(value_of(folder), "/srv/projects");

  // Every chosen path is recorded in the order chosen, with its folder and recursive flags; the
  // cancelled panel added nothing. Files are allowed exactly, while the recursive folder also
  // allows paths at any depth below it.
  AllowedFileLocations& allowed = allowed_file_locations(*app_);
  EXPECT_EQ(allowed.entries(), (std::vector<AllowedLocation>{{"/home/u/a.txt", false, false},
                                                             {"/home/u/b.txt", false, false},
                                                             {"/home/u/c.txt", false, false},
                                                             {"/srv/projects", true, true}}));
  EXPECT_TRUE(allowed.allows("/srv/projects/2024/plan.md"));
  EXPECT_FALSE(allowed.allows("/home/u/d.txt"));
}

TEST_F(DialogAppTest, SavePanelsAnswerThePathOrNull) {
  // The filters in the body become FileFilter entries on the panel request. A saved path is then
  // allowed just as an opened one is.
  auto saved = play("save", {{"options", {{"title", "Export"}, {"filters", {{{"name", "CSV"}, {"extensions", {"csv"}}}}}}}});
  ASSERT_TRUE(settle([&] { return platform_.file_panels().size() == 1; }));
  const platform::FilePanelRequest shown = platform_.file_panels()[0].request;
  EXPECT_EQ(shown.kind, FilePanelKind::save);
  EXPECT_EQ(shown.filters, (std::vector<platform::FileFilter>{{"CSV", {"csv"}}}));
  ASSERT_TRUE(platform_.answer_file_panel(0, std::vector<std::string>{"/home/u/out.csv"}));
  EXPECT_EQ(value_of(saved), "/home/u/out.csv");
  EXPECT_TRUE(allowed_file_locations(*app_).allows("/home/u/out.csv"));

  auto cancelled = play("save", {{"options", OrderedJson::object()}});
  ASSERT_TRUE(settle([&] { return platform_.file_panels().size() == 2; }));
  ASSERT_TRUE(platform_.answer_file_panel(1, std::nullopt));
  EXPECT_EQ(value_of(cancelled), nullptr);
}

// The window is created, the call is played against it, and then the window is closed before the
// box is shown. The recorded box has an empty parent label, so it is shown with no parent window.
TEST_F(DialogAppTest, ABoxForAWindowThatClosedMeanwhileIsApplicationModal) {
  platform::WindowOptions options;
  options.label = "window-1";
  options.url = std::string(test_support::kPageOrigin) + "/";
  ASSERT_TRUE(platform_.create_window(options));
  auto played = play("message", {{"message", "m"}}, nullptr, "window-1");
  ASSERT_TRUE(platform_.close_window("window-1"));
  ASSERT_TRUE(settle([&] { return platform_.message_boxes().size() == 1; }));
  EXPECT_EQ(platform_.message_boxes()[0].request.parent_label, "");
  ASSERT_TRUE(platform_.answer_message_box(0, 0));
  EXPECT_EQ(value_of(played), "Ok");
}

// The program's own boxes (the update flow's): shown from a worker thread that does not
// wait, answered on the main thread.
TEST_F(DialogAppTest, TheProgramsOwnBoxesComeFromAnyThreadWithoutBlockingIt) {
  // Each answer records whether its callback ran on the thread that started the test, which is the
  // thread on which settle runs posted work.
  const std::thread::id main_thread = std::this_thread::get_id();
  struct Answer {
    std::mutex mutex;
    std::vector<std::pair<std::optional<size_t>, bool>> seen;  // pressed, on the main thread
  };
  auto answers = std::make_shared<Answer>();
  auto on_answer = [answers, main_thread](std::optional<size_t> pressed) {
    std::lock_guard lock(answers->mutex);
    answers->seen.emplace_back(pressed, std::this_thread::get_id() == main_thread);
  };
  // show_message_box only posts the boxes. The worker returns without waiting, which the zero
  // count right after join verifies.
  std::thread worker([&] {
    show_message_box(*app_,
                     {.kind = MessageKind::info, .title = "Check for Updates", .message = "LOMIS is up to date (v1.4.0).",
                      .buttons = {"OK"}, .default_button = 0, .parent_label = ""},
                     on_answer);
    show_message_box(*app_,
                     {.kind = MessageKind::info, .title = "Update Ready",
                      .message = "LOMIS 1.5.0 has been downloaded. Restart now to finish updating?",
                      .buttons = {"Restart Now", "Later"}, .default_button = 0, .parent_label = ""},
                     on_answer);
  });
  // The worker is done although no box has even been shown yet.
  worker.join();
  EXPECT_EQ(platform_.message_boxes().size(), 0u);

  ASSERT_TRUE(settle([&] { return platform_.message_boxes().size() == 2; }));
  const platform::MessageBoxRequest info = platform_.message_boxes()[0].request;
  EXPECT_EQ(info.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(info.parent_label, "");
  const platform::MessageBoxRequest ready = platform_.message_boxes()[1].request;
  EXPECT_EQ(ready.title, "Update Ready");
  EXPECT_EQ(ready.buttons, (std::vector<std::string>{"Restart Now", "Later"}));
  EXPECT_EQ(ready.default_button, 0u);

  // Index 2 is refused because this box has two buttons. The refused attempt does not use up the
  // box's one answer, so pressing button 1 still succeeds.
  EXPECT_FALSE(platform_.answer_message_box(1, 2)) << "the box has no third button";
  ASSERT_TRUE(platform_.answer_message_box(1, 1));
  // The boxes are answered out of order, box 1 before box 0. Each callback runs when its box is
  // answered, so the seen list follows the answer order, and both entries ran on the main thread.
  ASSERT_TRUE(platform_.answer_message_box(0, std::nullopt));
  std::lock_guard lock(answers->mutex);
  EXPECT_EQ(answers->seen, (std::vector<std::pair<std::optional<size_t>, bool>>{{1, true}, {std::nullopt, true}}));
}

}  // namespace
}  // namespace lomis
