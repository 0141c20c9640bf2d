// Reading the page's dialog requests and mapping the native answers back, as data.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/dialog_allowed_locations.h"
#include "bridge/dialog_file_request.h"
#include "bridge/dialog_message_request.h"

namespace lomis {
namespace {

using platform::MessageKind;

// Wraps a JSON body as an invoke body and reads it as the message command, with a default title
// and "main" as the calling window. This is why every expected parent_label is "main".
Result<MessageBoxCall> read_message(const OrderedJson& body) {
  InvokeBody invoke_body = body;
  return read_message_box_call(CommandArgs("message", invoke_body), "LOMIS", "main");
}

// Each case lists the labels shown on the box and, separately, the string returned for each
// button. For named button sets the label can differ from the result ("OK" against "Ok"), while
// custom labels return themselves. A null kind or title acts as if it were absent.
TEST(DialogMessageRequest, KindsTitlesAndButtonsWithWhatEachButtonAnswers) {
  struct Case {
    OrderedJson body;
    MessageKind kind;
    std::string title;
    std::vector<std::string> labels;
    std::vector<std::string> results;
  };
  const std::vector<Case> cases = {
      {{{"message", "m"}}, MessageKind::info, "LOMIS", {"OK"}, {"Ok"}},
      {{{"message", "m"}, {"kind", "ERROR"}}, MessageKind::error, "LOMIS", {"OK"}, {"Ok"}},
      {{{"message", "m"}, {"kind", "Warning"}}, MessageKind::warning, "LOMIS", {"OK"}, {"Ok"}},
      {{{"message", "m"}, {"kind", "notice"}}, MessageKind::info, "LOMIS", {"OK"}, {"Ok"}},
      {{{"message", "m"}, {"kind", nullptr}, {"title", nullptr}}, MessageKind::info, "LOMIS", {"OK"}, {"Ok"}},
      {{{"message", "m"}, {"title", "Sync"}, {"buttons", "OkCancel"}}, MessageKind::info, "Sync", {"OK", "Cancel"},
       {"Ok", "Cancel"}},
      {{{"message", "m"}, {"buttons", "YesNo"}}, MessageKind::info, "LOMIS", {"Yes", "No"}, {"Yes", "No"}},
      {{{"message", "m"}, {"buttons", "YesNoCancel"}},
       MessageKind::info, "LOMIS", {"Yes", "No", "Cancel"}, {"Yes", "No", "Cancel"}},
      {{{"message", "m"}, {"buttons", {{"OkCustom", "Send_Now"}}}}, MessageKind::info, "LOMIS", {"Send_Now"},
       {"Send_Now"}},
      {{{"message", "m"}, {"buttons", {{"OkCancelCustom", {"Keep", "Discard"}}}}},
       MessageKind::info, "LOMIS", {"Keep", "Discard"}, {"Keep", "Discard"}},
      {{{"message", "m"}, {"buttons", {{"YesNoCancelCustom", {"Save", "Don't Save", "Back"}}}}},
       MessageKind::info, "LOMIS", {"Save", "Don't Save", "Back"}, {"Save", "Don't Save", "Back"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto call = read_message(c.body);
    ASSERT_TRUE(call) << call.error().message;
    EXPECT_EQ(call->request.kind, c.kind);
    EXPECT_EQ(call->request.title, c.title);
    EXPECT_EQ(call->request.message, "m");
    EXPECT_EQ(call->request.buttons, c.labels);
    // The default button is index 0 in every case here, whatever the button set.
    EXPECT_EQ(call->request.default_button, 0u);
    EXPECT_EQ(call->request.parent_label, "main");
    EXPECT_EQ(call->results, c.results);
  }
}

// Errors are reported against the key where the problem sits: message and kind through plain
// string reads, and every buttons problem under `buttons`. A buttons value is either a known name
// string or a map with exactly one key naming a custom variant. OkCustom takes one string,
// OkCancelCustom a pair and YesNoCancelCustom a triple, and each value inside must be a string.
TEST(DialogMessageRequest, MalformedRequestsAreArgumentErrors) {
  const std::string prefix = "invalid args `buttons` for command `message`: ";
  struct Case {
    OrderedJson body;
    std::string error;
  };
  const std::vector<Case> cases = {
      {OrderedJson::object(), "invalid args `message` for command `message`: command message missing required key message"},
      {{{"title", "t"}}, "invalid args `message` for command `message`: command message missing required key message"},
      {{{"message", nullptr}}, "invalid args `message` for command `message`: invalid type: null, expected a string"},
      {{{"message", 5}}, "invalid args `message` for command `message`: invalid type: integer `5`, expected a string"},
      {{{"message", "m"}, {"kind", true}}, "invalid args `kind` for command `message`: invalid type: boolean `true`, expected a string"},
      {{{"message", "m"}, {"buttons", "Maybe"}},
       prefix + "unknown variant `Maybe`, expected one of `Ok`, `OkCancel`, `YesNo`, `YesNoCancel`"},
      {{{"message", "m"}, {"buttons", {{"Custom", "x"}}}},
       prefix + "unknown variant `Custom`, expected one of `OkCustom`, `OkCancelCustom`, `YesNoCancelCustom`"},
      {{{"message", "m"}, {"buttons", {{"OkCustom", 1}}}}, prefix + "invalid type: integer `1`, expected a string"},
      {{{"message", "m"}, {"buttons", {{"OkCancelCustom", {"only"}}}}}, prefix + "invalid length 1, expected a tuple of size 2"},
      {{{"message", "m"}, {"buttons", {{"YesNoCancelCustom", {"a", 2, "c"}}}}},
       prefix + "invalid type: integer `2`, expected a string"},
      {{{"message", "m"}, {"buttons", {{"OkCustom", "a"}, {"YesNo", nullptr}}}},
       prefix + "invalid length 2, expected a map with a single key"},
      {{{"message", "m"}, {"buttons", 3}}, prefix + "invalid type: integer `3`, expected a buttons name or a map with a single key"},
  };
  for (const Case& c : cases) {
    auto call = read_message(c.body);
    ASSERT_FALSE(call) << c.body.dump();
    EXPECT_EQ(call.error().message, c.error) << c.body.dump();
  }

  // A bytes body fails on the first key read, so the message names `message` and the bytes
  // payload.
  InvokeBody bytes = Bytes{1, 2};
  auto from_bytes = read_message_box_call(CommandArgs("message", bytes), "LOMIS", "main");
  ASSERT_FALSE(from_bytes);
  EXPECT_EQ(from_bytes.error().message,
            "invalid args `message` for command `message`: command message expected a value for key message but the IPC "
            "call used a bytes payload");
}

// read_message_buttons reads only the buttons value, and message_result indexes its results by the
// pressed button. When no button was pressed, because the box was closed, it returns the last
// result, for example "Cancel" for OkCancel and "Back" for the three custom labels.
TEST(DialogMessageResult, ThePressedButtonsAnswerAndAClosedBoxAnswersAsItsLastButton) {
  struct Case {
    OrderedJson buttons;
    std::optional<size_t> pressed;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"Ok", 0, "Ok"},
      {"Ok", std::nullopt, "Ok"},
      {"OkCancel", 0, "Ok"},
      {"OkCancel", 1, "Cancel"},
      {"OkCancel", std::nullopt, "Cancel"},
      {"YesNo", 0, "Yes"},
      {"YesNo", 1, "No"},
      {"YesNo", std::nullopt, "No"},
      {"YesNoCancel", 1, "No"},
      {"YesNoCancel", 2, "Cancel"},
      {{{"OkCustom", "Send"}}, 0, "Send"},
      {{{"OkCancelCustom", {"Keep", "Discard"}}}, 1, "Discard"},
      {{{"YesNoCancelCustom", {"Save", "Don't Save", "Back"}}}, 1, "Don't Save"},
      {{{"YesNoCancelCustom", {"Save", "Don't Save", "Back"}}}, std::nullopt, "Back"},
  };
  for (const Case& c : cases) {
    auto buttons = read_message_buttons(c.buttons);
    ASSERT_TRUE(buttons) << buttons.error();
    EXPECT_EQ(message_result(buttons->results, c.pressed), c.result)
        << c.buttons.dump() << " pressed " << (c.pressed ? std::to_string(*c.pressed) : "none");
  }
}

// A folder with a file in it, removed at the end of the test.
class ScratchFolder {
 public:
  // The folder name carries the process id so that separate test processes do not share it.
  // report.pdf makes the folder non-empty and gives the default-path cases an existing file.
  ScratchFolder() {
    path_ = std::filesystem::temp_directory_path() / ("lomis-dialog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path_);
    std::ofstream(path_ / "report.pdf") << "pdf";
  }
  // remove_all deletes the folder and its contents when the ScratchFolder leaves scope, even if an
  // assertion ended the test early.
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Each read option lands in a FilePanelRequest field. A defaultPath naming an existing folder
// becomes folder, with no file name, and canCreateDirectories becomes can_create_folders.
// pickerMode and fileAccessMode are accepted but change nothing in the compared request. recursive
// is kept beside the request, not inside it.
TEST(DialogFileRequest, OpenOptionsBecomeThePanelsRequest) {
  ScratchFolder folder;
  OrderedJson body = {{"options",
                       {{"title", "Attach"},
                        {"filters", {{{"name", "Documents"}, {"extensions", {"pdf", "odt"}}}, {{"name", "All"}, {"extensions", {"*"}}}}},
                        {"multiple", true},
                        {"defaultPath", folder.path()},
                        {"canCreateDirectories", false},
                        {"pickerMode", "document"},
                        {"fileAccessMode", "copy"}}}};
  InvokeBody invoke_body = body;
  auto call = read_open_panel_call(CommandArgs("open", invoke_body), "window-2");
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call->request, (platform::FilePanelRequest{
                               .kind = platform::FilePanelKind::open,
                               .title = "Attach",
                               .filters = {{"Documents", {"pdf", "odt"}}, {"All", {"*"}}},
                               .directories = false,
                               .multiple = true,
                               .folder = folder.path(),
                               .file_name = std::nullopt,
                               .can_create_folders = false,
                               .parent_label = "window-2",
                           }));
  EXPECT_FALSE(call->recursive);

  // Without canCreateDirectories the request field stays empty rather than taking a default. With
  // directory set, directories becomes true while multiple stays false.
  InvokeBody folders = OrderedJson{{"options", {{"directory", true}, {"recursive", true}}}};
  auto folder_call = read_open_panel_call(CommandArgs("open", folders), "main");
  ASSERT_TRUE(folder_call) << folder_call.error().message;
  EXPECT_TRUE(folder_call->request.directories);
  EXPECT_FALSE(folder_call->request.multiple);
  EXPECT_EQ(folder_call->request.can_create_folders, std::nullopt);
  EXPECT_TRUE(folder_call->recursive);
}

TEST(DialogFileRequest, ADefaultPathThatIsNoFolderPresetsItsName) {
  ScratchFolder folder;
  struct Case {
    std::string path;
    std::optional<std::string> folder;
    std::optional<std::string> name;
  };
  // An existing folder presets only the folder. A path inside that folder splits into folder and
  // name, whether or not the file exists. A bare name presets only the name, and an empty string
  // presets nothing.
  const std::vector<Case> cases = {
      {folder.path(), folder.path(), std::nullopt},
      {folder.path() + "/report.pdf", folder.path(), "report.pdf"},
      {folder.path() + "/new file.txt", folder.path(), "new file.txt"},
      {"draft.txt", std::nullopt, "draft.txt"},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    InvokeBody body = OrderedJson{{"options", {{"defaultPath", c.path}}}};
    auto call = read_save_panel_call(CommandArgs("save", body), "main");
    ASSERT_TRUE(call) << call.error().message;
    EXPECT_EQ(call->request.kind, platform::FilePanelKind::save);
    EXPECT_EQ(call->request.folder, c.folder) << c.path;
    EXPECT_EQ(call->request.file_name, c.name) << c.path;
  }
}

TEST(DialogFileRequest, MalformedOptionsAreArgumentErrors) {
  struct Case {
    const char* command;
    OrderedJson body;
    std::string error;
  };
  // All option errors are framed under `options`. When title and multiple are both wrong, the
  // title error is the one reported. A filter needs both name and extensions, and extensions must
  // all be strings.
  const std::vector<Case> cases = {
      {"open", OrderedJson::object(), "invalid args `options` for command `open`: command open missing required key options"},
      {"save", OrderedJson::object(), "invalid args `options` for command `save`: command save missing required key options"},
      {"open", {{"options", "all"}}, "invalid args `options` for command `open`: invalid type: string \"all\", expected a map"},
      {"open", {{"options", {{"multiple", "yes"}}}},
       "invalid args `options` for command `open`: invalid type: string \"yes\", expected a boolean"},
      {"open", {{"options", {{"title", 1}, {"multiple", "yes"}}}},
       "invalid args `options` for command `open`: invalid type: integer `1`, expected a string"},
      {"save", {{"options", {{"filters", {{{"name", "Images"}}}}}}},
       "invalid args `options` for command `save`: missing field `extensions`"},
      {"save", {{"options", {{"filters", {{{"extensions", {"png"}}}}}}}},
       "invalid args `options` for command `save`: missing field `name`"},
      {"save", {{"options", {{"filters", {{{"name", "Images"}, {"extensions", {"png", 7}}}}}}}},
       "invalid args `options` for command `save`: invalid type: integer `7`, expected a string"},
      {"save", {{"options", {{"filters", "png"}}}},
       "invalid args `options` for command `save`: invalid type: string \"png\", expected a sequence"},
      {"save", {{"options", {{"defaultPath", false}}}},
       "invalid args `options` for command `save`: invalid type: boolean `false`, expected a string"},
  };
  for (const Case& c : cases) {
    InvokeBody body = c.body;
    CommandArgs args(c.command, body);
    // Picks the open or save reader by command name; the two return the same Result type, so the
    // checks below apply to both.
    auto call = std::string(c.command) == "open" ? read_open_panel_call(args, "main") : read_save_panel_call(args, "main");
    ASSERT_FALSE(call) << c.body.dump();
    EXPECT_EQ(call.error().message, c.error) << c.body.dump();
  }
}

// open_panel_answer shapes its answer by whether multiple was asked for. It gives null for a
// cancel or an empty selection, a bare string for one path without multiple, and an array
// otherwise, even for a single path. save_panel_answer gives null or the path.
TEST(DialogFileAnswer, NullOnePathOrAnArrayByWhatThePageAskedFor) {
  const std::vector<std::string> two = {"/home/u/a.txt", "/home/u/b.txt"};
  EXPECT_EQ(open_panel_answer(std::nullopt, false), nullptr);
  EXPECT_EQ(open_panel_answer(std::nullopt, true), nullptr);
  EXPECT_EQ(open_panel_answer(std::vector<std::string>{}, true), nullptr);
  EXPECT_EQ(open_panel_answer(std::vector<std::string>{"/home/u/a.txt"}, false), "/home/u/a.txt");
  EXPECT_EQ(open_panel_answer(std::vector<std::string>{"/home/u/a.txt"}, true), OrderedJson::array({"/home/u/a.txt"}));
  EXPECT_EQ(open_panel_answer(two, true), OrderedJson::array({"/home/u/a.txt", "/home/u/b.txt"}));
  EXPECT_EQ(save_panel_answer(std::nullopt), nullptr);
  EXPECT_EQ(save_panel_answer(std::vector<std::string>{"/home/u/out.csv"}), "/home/u/out.csv");
}

TEST(AllowedFileLocations, FilesExactlyFoldersWithTheirEntriesOrTheirWholeSubtree) {
  // Files are allowed exactly, folders without recursion allow themselves and their direct
  // entries, and recursive folders allow everything below them. "." and ".." segments resolve
  // before matching: photos/../notes.txt lands on the allowed file, while shared/.. leaves the
  // folder. Matching is by whole path components, so photos-old does not match photos. The
  // relative and empty paths here are refused.
  AllowedFileLocations locations;
  locations.allow_file("/home/u/notes.txt");
  locations.allow_folder("/home/u/photos/", false);
  locations.allow_folder("/srv/shared", true);
  struct Case {
    const char* path;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"/home/u/notes.txt", true},
      {"/home/u/./notes.txt", true},
      {"/home/u/notes.txt.bak", false},
      {"/home/u", false},
      {"/home/u/photos", true},
      {"/home/u/photos/cat.jpg", true},
      {"/home/u/photos/2024/cat.jpg", false},
      {"/home/u/photos/../notes.txt", true},
      {"/home/u/photos/../secret.txt", false},
      {"/home/u/photos-old/cat.jpg", false},
      {"/srv/shared/a/b/c.txt", true},
      {"/srv/shared/../etc/passwd", false},
      {"/srv", false},
      {"srv/shared/a.txt", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(locations.allows(c.path), c.allowed) << c.path;
  // entries shows the stored form: the trailing slash on the photos folder is dropped. Each entry
  // records whether it is a folder and whether it is recursive.
  EXPECT_EQ(locations.entries(), (std::vector<AllowedLocation>{{"/home/u/notes.txt", false, false},
                                                               {"/home/u/photos", true, false},
                                                               {"/srv/shared", true, true}}));
}

}  // namespace
}  // namespace lomis
