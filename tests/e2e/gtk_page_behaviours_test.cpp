// What the web view does for the page on its own: file choosers and capture permissions.

#include <glib/gstdio.h>

#include "gtk_backend_fixture.h"

namespace lomis::testing {
namespace {

// A file in a private directory, removed at the end of the test.
class TemporaryFile {
 public:
  // g_dir_make_tmp creates a fresh directory from the template, so the fixed file name cannot
  // clash with other runs; the file gets a short text body.
  explicit TemporaryFile(const std::string& name) {
    char* directory = g_dir_make_tmp("lomis-e2e-XXXXXX", nullptr);
    directory_ = directory;
    g_free(directory);
    path_ = directory_ + "/" + name;
    g_file_set_contents(path_.c_str(), "content", -1, nullptr);
  }
  // The file goes first, because g_rmdir only removes an empty directory.
  ~TemporaryFile() {
    g_remove(path_.c_str());
    g_rmdir(directory_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string directory_;
  std::string path_;
};

// Reports whether any file the chooser currently holds has exactly this local path; the list model
// and every item it hands out are owned references, released here.
bool chooser_has_selected(GtkFileChooser* chooser, const std::string& path) {
  GListModel* files = gtk_file_chooser_get_files(chooser);
  bool found = false;
  for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
    auto* file = G_FILE(g_list_model_get_item(files, i));
    char* file_path = g_file_get_path(file);
    // A file with no local path gives nullptr from g_file_get_path and never matches.
    found = found || (file_path != nullptr && path == file_path);
    g_free(file_path);
    g_object_unref(file);
  }
  g_object_unref(files);
  return found;
}

TEST_F(GtkBackendTest, FileInputOpensTheNativeChooserAndGetsWhatTheUserChose) {
  struct Case {
    std::string input;
    bool expect_multiple;
    bool accept;
    std::string report_path;
  };
  // The third case reuses the multiple input but cancels, so the page must report a cancel rather
  // than files.
  const Case cases[] = {
      {"many", true, true, "/report/files"},
      {"one", false, true, "/report/files"},
      {"many", true, false, "/report/cancel"},
  };
  TemporaryFile chosen("chosen file.txt");

  run_script(*platform_, [&] {
    ASSERT_TRUE(platform_->create_window(window_options("main", "/picker", "picker")));
    GtkWindow* window = wait_for_loaded_window("picker");
    ASSERT_NE(window, nullptr);
    WebKitWebView* view = web_view_of(window);

    size_t reports_before = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.input + (c.accept ? " accepted" : " cancelled"));
      // Only requests that arrive after this point are searched, so an earlier case's report
      // cannot satisfy this case.
      reports_before = server_->requests().size();
      evaluate(view, "document.getElementById('" + c.input + "').click();");
      GtkWindow* dialog = nullptr;
      // The assignment inside the predicate keeps the dialog that was found once the wait
      // succeeds.
      ASSERT_TRUE(wait_until([&] { return (dialog = find_toplevel_of_type(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }, 10s))
          << "no file chooser opened";
      auto* chooser = GTK_FILE_CHOOSER(dialog);
      EXPECT_EQ(gtk_file_chooser_get_select_multiple(chooser), c.expect_multiple);
      EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
      EXPECT_TRUE(gtk_window_get_modal(dialog));
      // The chooser must block the page's own window and be attached to it.
      EXPECT_EQ(gtk_window_get_transient_for(dialog), window);

      if (c.accept) {
        GFile* file = g_file_new_for_path(chosen.path().c_str());
        gtk_file_chooser_set_file(chooser, file, nullptr);
        g_object_unref(file);
        // The test waits until the chooser actually lists the file before accepting.
        ASSERT_TRUE(wait_until([&] { return chooser_has_selected(chooser, chosen.path()); }, 10s));
      }
      // Answers the dialog as its buttons would.
      gtk_dialog_response(GTK_DIALOG(dialog), c.accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);

      std::optional<HttpRequest> report;
      ASSERT_TRUE(wait_until([&] {
        auto requests = server_->requests();
        for (size_t i = reports_before; i < requests.size(); ++i) {
          // The last /report/ request since the click wins; other requests to the server are
          // ignored.
          if (requests[i].path.starts_with("/report/")) report = requests[i];
        }
        return report.has_value();
      }, 10s));
      EXPECT_EQ(report->path, c.report_path);
      EXPECT_EQ(query_value(report->query, "input"), c.input);
      if (c.accept) {
        EXPECT_EQ(query_value(report->query, "names"), "chosen file.txt");
      }
      // Waits for this dialog to go before the next case, so the next search cannot find it again.
      EXPECT_TRUE(wait_until([] { return count_toplevels(GTK_TYPE_FILE_CHOOSER_DIALOG) == 0; }, 5s));
    }
  });
}

// Capture from camera and microphone is granted with no prompt, a notification request is denied,
// and no extra window appears for either.
TEST_F(GtkBackendTest, CameraAndMicrophoneAreGrantedWithoutAskingOtherPermissionsAreNot) {
  run_script(*platform_, [&] {
    ASSERT_TRUE(platform_->create_window(window_options("main", "/plain", "media")));
    GtkWindow* window = wait_for_loaded_window("media");
    ASSERT_NE(window, nullptr);
    WebKitWebView* view = web_view_of(window);
    // Xvfb has no camera; WebKit's stand-in devices go through the same permission request.
    webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view), TRUE);

    // Track kinds are sorted so the result does not depend on track order, and the tracks are
    // stopped; evaluate returns JSON text, hence the quoted string.
    EXPECT_EQ(evaluate(view, R"(
      const stream = await navigator.mediaDevices.getUserMedia({video: true, audio: true});
      const kinds = stream.getTracks().map((track) => track.kind).sort().join(',');
      stream.getTracks().forEach((track) => track.stop());
      return kinds;)"),
              R"("audio,video")");
    EXPECT_EQ(evaluate(view, "return await Notification.requestPermission();"), R"("denied")");
    // Only the test's own window may exist; any prompt would be a second toplevel.
    EXPECT_EQ(count_toplevels(GTK_TYPE_WINDOW), 1) << "a permission prompt appeared";
  });
}

}  // namespace
}  // namespace lomis::testing
