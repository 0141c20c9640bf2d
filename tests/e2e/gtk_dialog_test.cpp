// Message boxes and file panels in the real GTK backend, shown by the backend itself and by
// the dialog group (played as a grant would let a call through), and answered by the test
// through the dialogs' own widgets; and the alert/confirm page script in the real web view.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window_factory.h"
#include "base/json.h"
#include "bridge/dialog_group.h"
#include "bridge/page_call.h"
#include "gtk_backend_fixture.h"
#include "local_app_settings.h"

namespace lomis::testing {
namespace {

// Every widget of `type` below `root`, in the order they are laid out.
void collect(GtkWidget* root, GType type, std::vector<GtkWidget*>& found) {
  // Walks the tree depth first, parent before children and siblings in layout order. A match is
  // still searched below, so a button inside a button shows up right after its parent.
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr; child = gtk_widget_get_next_sibling(child)) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(child, type)) found.push_back(child);
    collect(child, type, found);
  }
}

// Holds every GtkButton anywhere in the dialog, not only the action area. The tests compare this
// whole list with the requested buttons, so any other button in the dialog would make that
// comparison fail.
std::vector<GtkWidget*> buttons_of(GtkWindow* dialog) {
  std::vector<GtkWidget*> buttons;
  collect(GTK_WIDGET(dialog), GTK_TYPE_BUTTON, buttons);
  return buttons;
}

// A button whose label is null counts as "", so a button without a text label still takes a slot
// and keeps the positions aligned with `buttons`.
std::vector<std::string> labels_of(const std::vector<GtkWidget*>& buttons) {
  std::vector<std::string> labels;
  for (GtkWidget* button : buttons) {
    const char* label = gtk_button_get_label(GTK_BUTTON(button));
    labels.emplace_back(label != nullptr ? label : "");
  }
  return labels;
}

// g_object_get hands back a copy of a string property, which is freed here; a null property
// becomes "".
std::string string_property(gpointer object, const char* name) {
  char* value = nullptr;
  g_object_get(object, name, &value, nullptr);
  std::string text = value != nullptr ? value : "";
  g_free(value);
  return text;
}

// A private folder with the given files, removed at the end of the test.
class ScratchFolder {
 public:
  // The folder is created fresh under the system temp directory, and each file holds its own name
  // as content. Each ofstream is a temporary that closes at the end of its statement, so the files
  // are on disk before any chooser lists the folder.
  explicit ScratchFolder(const std::vector<std::string>& names) {
    char* directory = g_dir_make_tmp("lomis-dialog-XXXXXX", nullptr);
    path_ = directory;
    g_free(directory);
    for (const std::string& name : names) std::ofstream(path_ + "/" + name) << name;
  }
  // Removes the folder and its files whether the test passed or failed. The tests declare it
  // outside run_script, so it outlives every dialog that shows it.
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Each case pairs a request with the GTK message type it should map to. Clicking button 1 must
// answer {1}, clicking 0 must answer {0}, and closing the box must answer {nullopt}.
TEST_F(GtkBackendTest, AMessageBoxAttachesToItsWindowShowsItsButtonsInOrderAndAnswersTheOneClicked) {
  struct Case {
    platform::MessageBoxRequest request;
    GtkMessageType type;
    // The button the test clicks; nullopt closes the box instead.
    std::optional<size_t> click;
  };
  // The cases cover all three kinds and both a parented and an unparented box. Labels and text are
  // compared exactly as given, so "Save_As" and the "%" in the message must arrive unchanged.
  const std::vector<Case> cases = {
      {{.kind = platform::MessageKind::warning, .title = "Unsaved changes", .message = "Save before closing?",
        .buttons = {"Yes", "No", "Cancel"}, .default_button = 0, .parent_label = "main"},
       GTK_MESSAGE_WARNING, 1},
      {{.kind = platform::MessageKind::error, .title = "Backup", .message = "100% of the disk is in use",
        .buttons = {"Save_As", "Discard"}, .default_button = 1, .parent_label = "main"},
       GTK_MESSAGE_ERROR, 0},
      {{.kind = platform::MessageKind::info, .title = "Update Ready", .message = "Restart now?",
        .buttons = {"Restart Now", "Later"}, .default_button = 0, .parent_label = ""},
       GTK_MESSAGE_INFO, std::nullopt},
  };
  run_script(*platform_, [&] {
    ASSERT_TRUE(platform_->create_window(window_options("main", "/plain", "owner")));
    GtkWindow* window = wait_for_loaded_window("owner");
    ASSERT_NE(window, nullptr);

    for (const Case& c : cases) {
      SCOPED_TRACE(c.request.title);
      // Shared because the callback can run after this loop iteration. A vector rather than an
      // optional means a second callback would leave two entries and fail the check below.
      auto answer = std::make_shared<std::vector<std::optional<size_t>>>();
      platform_->show_message_box(c.request, [answer](std::optional<size_t> pressed) { answer->push_back(pressed); });
      GtkWindow* dialog = nullptr;
      // The checks below only make sense on the shown dialog, so the test first waits for it to
      // exist and then for it to be mapped.
      ASSERT_TRUE(wait_until([&] { return (dialog = find_toplevel_of_type(GTK_TYPE_MESSAGE_DIALOG)) != nullptr; }, 10s));
      ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }, 10s));

      // An empty parent_label must give a free-standing box; "main" must make it transient for the
      // owner window.
      EXPECT_EQ(gtk_window_get_transient_for(dialog), c.request.parent_label.empty() ? nullptr : window);
      EXPECT_TRUE(gtk_window_get_modal(dialog));
      GtkMessageType type = GTK_MESSAGE_OTHER;
      g_object_get(dialog, "message-type", &type, nullptr);
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(string_property(dialog, "text"), c.request.title);
      EXPECT_EQ(string_property(dialog, "secondary-text"), c.request.message);
      std::vector<GtkWidget*> buttons = buttons_of(dialog);
      EXPECT_EQ(labels_of(buttons), c.request.buttons);
      // Checked before indexing so that default_button and click are in range for `buttons`.
      ASSERT_EQ(buttons.size(), c.request.buttons.size());
      EXPECT_EQ(gtk_window_get_default_widget(dialog), buttons[c.request.default_button]);
      // The callback must not fire before the user acts.
      EXPECT_TRUE(answer->empty()) << "answered before the user did anything";

      if (c.click) {
        gtk_widget_activate(buttons[*c.click]);
      } else {
        gtk_window_close(dialog);
      }
      ASSERT_TRUE(wait_until([&] { return !answer->empty(); }, 10s));
      // Exactly one answer, equal to the click; a closed box answers nullopt.
      EXPECT_EQ(*answer, std::vector<std::optional<size_t>>{c.click});
      // Each case waits for its box to go away, so the next case's find_toplevel_of_type cannot
      // pick up the old one.
      EXPECT_TRUE(wait_until([] { return count_toplevels(GTK_TYPE_MESSAGE_DIALOG) == 0; }, 5s));
    }
  });
}

// The application on this backend with the dialog group, and one window of the web
// application with its bridge.
class GtkDialogGroupTest : public GtkBackendTest {
 protected:
  // The base SetUp runs first because the app is built from server_'s URL and on platform_.
  void SetUp() override {
    GtkBackendTest::SetUp();
    auto built = AppBuilder::with_shell_defaults().plugin(dialog_group()).build(local_app_settings(server_->url("/")),
                                                                              *platform_);
    ASSERT_TRUE(built) << built.error().message;
    // app_ stays empty until SetUp succeeds, because the app can only be built once the platform
    // exists.
    app_.emplace(*built);
  }

  // Opens "main" on the web application's page; its web view once the page has loaded.
  WebKitWebView* open_main_window() {
    // Unlike wait_for_loaded_window, this matches no title. It takes the first mapped toplevel
    // whose web view has finished loading a URI.
    auto url = Url::parse(server_->url("/plain"));
    if (!url || !build_window(*app_, "main", PageAddress::explicit_url(*url), false)) return nullptr;
    WebKitWebView* view = nullptr;
    bool loaded = wait_until([&] {
      GListModel* toplevels = gtk_window_get_toplevels();
      for (guint i = 0; i < g_list_model_get_n_items(toplevels) && view == nullptr; ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        // g_list_model_get_item returns a new reference. It is dropped at once because the
        // toplevel list still holds the window for as long as it stays open.
        g_object_unref(window);
        WebKitWebView* candidate = web_view_of(window);
        if (candidate == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window)) || webkit_web_view_is_loading(candidate) ||
            webkit_web_view_get_uri(candidate) == nullptr) {
          continue;
        }
        // Kept so the tests can check which window a dialog is transient for.
        main_window_ = window;
        view = candidate;
      }
      return view != nullptr;
    });
    return loaded ? view : nullptr;
  }

  // Plays one call of the group from "main"; the answer lands in the returned value.
  std::shared_ptr<std::optional<InvokeResponse>> play(const std::string& command, const OrderedJson& body) {
    // Shared so the answer callback can still write into it after play returns.
    auto answer = std::make_shared<std::optional<InvokeResponse>>();
    PageCall call{.app = *app_,
                  .command = command,
                  .full_command = "plugin:dialog|" + command,
                  .window_label = "main",
                  .webview_label = "main",
                  .body = body,
                  .headers = {},
                  .origin = {},
                  .grants = {},
                  .answer = std::make_shared<CallAnswer>([answer](InvokeResponse r) { *answer = std::move(r); })};
    // handle only reports that the group took the call. The answer arrives later through
    // CallAnswer, once the dialog is answered.
    EXPECT_TRUE(app_->group(kDialogGroup)->handle(call));
    return answer;
  }

  // The wait and error cases return marker strings instead of failing here. An equality check then
  // shows why no value came back.
  static OrderedJson value_after(const std::shared_ptr<std::optional<InvokeResponse>>& answer) {
    if (!wait_until([&] { return answer->has_value(); }, 10s)) return "<no answer>";
    if ((*answer)->kind != InvokeResponse::Kind::ok_json) return "<error " + (*answer)->json + ">";
    return OrderedJson::parse((*answer)->json);
  }

  // The open chooser once it has listed `count` entries of its folder, with the selection
  // of that list.
  static GtkWindow* chooser_listing(int count, GtkTreeSelection** selection) {
    // Waits until one of the chooser's tree views has `count` top-level rows, which shows the
    // folder has been read. `selection` is written only when that happens.
    GtkWindow* dialog = nullptr;
    bool listed = wait_until([&] {
      dialog = find_toplevel_of_type(GTK_TYPE_FILE_CHOOSER_DIALOG);
      if (dialog == nullptr) return false;
      std::vector<GtkWidget*> views;
      collect(GTK_WIDGET(dialog), GTK_TYPE_TREE_VIEW, views);
      for (GtkWidget* view : views) {
        GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
        if (model != nullptr && gtk_tree_model_iter_n_children(model, nullptr) == count) {
          *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
          return true;
        }
      }
      return false;
    }, 10s);
    return listed ? dialog : nullptr;
  }

  std::optional<AppHandle> app_;
  GtkWindow* main_window_ = nullptr;
};

// The call gives kind "ERROR" and buttons "YesNo" but no title, and the test expects the dialog
// text to be "LOMIS". Clicking the second button must answer its name, "No", not its index.
TEST_F(GtkDialogGroupTest, AMessageBoxFromThePageShowsItsKindAndAnswersThePressedButtonsName) {
  run_script(*platform_, [&] {
    ASSERT_NE(open_main_window(), nullptr);
    GtkWindow* window = main_window_;
    auto answer = play("message", {{"message", "Replace the file?"}, {"kind", "ERROR"}, {"buttons", "YesNo"}});
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = find_toplevel_of_type(GTK_TYPE_MESSAGE_DIALOG)) != nullptr; }, 10s));
    EXPECT_EQ(gtk_window_get_transient_for(dialog), window);
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(dialog, "message-type", &type, nullptr);
    EXPECT_EQ(type, GTK_MESSAGE_ERROR);
    EXPECT_EQ(string_property(dialog, "text"), "LOMIS");
    std::vector<GtkWidget*> buttons = buttons_of(dialog);
    ASSERT_EQ(labels_of(buttons), (std::vector<std::string>{"Yes", "No"}));
    gtk_widget_activate(buttons[1]);
    EXPECT_EQ(value_after(answer), "No");
  });
}

TEST_F(GtkDialogGroupTest, AnOpenPanelWithTwoFilesChosenAnswersBothPathsAndACancelledOneNull) {
  ScratchFolder folder({"a.txt", "b.txt"});
  run_script(*platform_, [&] {
    ASSERT_NE(open_main_window(), nullptr);
    GtkWindow* window = main_window_;

    auto chosen = play("open", {{"options", {{"multiple", true}, {"title", "Attach files"}, {"defaultPath", folder.path()}}}});
    GtkTreeSelection* list = nullptr;
    GtkWindow* dialog = chooser_listing(2, &list);
    ASSERT_NE(dialog, nullptr) << "no chooser listing the folder's two files";
    EXPECT_EQ(gtk_window_get_transient_for(dialog), window);
    EXPECT_TRUE(gtk_window_get_modal(dialog));
    EXPECT_STREQ(gtk_window_get_title(dialog), "Attach files");
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog)));
    // The user selects both entries of the list and accepts.
    gtk_tree_selection_select_all(list);
    // The chooser's file list must reflect the selection before accepting; otherwise the accept
    // could report fewer than two paths.
    ASSERT_TRUE(wait_until([&] {
      GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
      guint count = g_list_model_get_n_items(files);
      g_object_unref(files);
      return count == 2;
    }, 10s));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    OrderedJson paths = value_after(chosen);
    ASSERT_TRUE(paths.is_array()) << paths.dump();
    // Sorted because the order of the returned paths is not what is checked.
    std::vector<std::string> sorted = paths.get<std::vector<std::string>>();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{folder.path() + "/a.txt", folder.path() + "/b.txt"}));
    EXPECT_TRUE(wait_until([] { return count_toplevels(GTK_TYPE_FILE_CHOOSER_DIALOG) == 0; }, 5s));

    // This run selects both files too, but the cancel must still answer null.
    auto cancelled = play("open", {{"options", {{"multiple", true}, {"defaultPath", folder.path()}}}});
    dialog = chooser_listing(2, &list);
    ASSERT_NE(dialog, nullptr);
    gtk_tree_selection_select_all(list);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(value_after(cancelled), nullptr);
    EXPECT_TRUE(wait_until([] { return count_toplevels(GTK_TYPE_FILE_CHOOSER_DIALOG) == 0; }, 5s));
  });
}

TEST_F(GtkDialogGroupTest, ASavePanelStartsInTheDefaultFolderWithTheNamePresetAndAnswersThePath) {
  ScratchFolder folder({"existing.csv"});
  run_script(*platform_, [&] {
    ASSERT_NE(open_main_window(), nullptr);
    // One defaultPath of folder plus file name is expected to set both the chooser's folder and
    // its preset name.
    auto saved = play("save", {{"options", {{"defaultPath", folder.path() + "/report.csv"}}}});
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = find_toplevel_of_type(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }, 10s));
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    // The chooser takes its folder once it has loaded it.
    std::string shown_folder;
    // The result is ignored here. shown_folder keeps the last folder seen, so the EXPECT below
    // reports it if the wait timed out.
    wait_until([&] {
      GFile* current = gtk_file_chooser_get_current_folder(chooser);
      if (current == nullptr) return false;
      char* path = g_file_get_path(current);
      shown_folder = path != nullptr ? path : "";
      g_free(path);
      g_object_unref(current);
      return shown_folder == folder.path();
    }, 10s);
    EXPECT_EQ(shown_folder, folder.path());
    char* name = gtk_file_chooser_get_current_name(chooser);
    EXPECT_STREQ(name, "report.csv");
    g_free(name);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(value_after(saved), folder.path() + "/report.csv");
  });
}

TEST_F(GtkDialogGroupTest, InThePageAlertShowsNothingAndConfirmReturnsARejectedPromiseThatTestsTrue) {
  run_script(*platform_, [&] {
    WebKitWebView* view = open_main_window();
    ASSERT_NE(view, nullptr);
    // alert must return undefined and show no dialog, which the count at the end checks.
    EXPECT_EQ(evaluate(view, "return String(window.alert('Saved'));"), "\"undefined\"");
    // A pending Promise is truthy, so confirm's result takes the true branch even though awaiting
    // it rejects with the access check's message.
    EXPECT_EQ(Json::parse(evaluate(view, R"JS(
      const answer = window.confirm("Delete 3 files?");
      const branch = answer ? "true branch" : "false branch";
      let settled;
      try { await answer; settled = "resolved"; } catch (error) { settled = error; }
      return { isPromise: answer instanceof Promise, branch, settled };
    )JS"), nullptr, false),
              (Json{{"isPromise", true}, {"branch", "true branch"},
                    {"settled", "Command plugin:dialog|confirm not allowed by ACL"}}));
    // Gives any dialog time to appear before checking that none did.
    spin_for(300ms);
    EXPECT_EQ(count_toplevels(GTK_TYPE_MESSAGE_DIALOG), 0);
  });
}

}  // namespace
}  // namespace lomis::testing
