// What leaves the program's windows on the GTK backend: clicked outside links and opened URLs
// reach the desktop's default handler (a recording stand-in for xdg-open here), and revealed
// files reach the file manager (a stand-in on the test's private bus).

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "fake_file_manager.h"
#include "gtk_test_support.h"
#include "local_app_settings.h"
#include "loopback_http_server.h"
#include "platform/gtk/gtk_platform.h"

namespace lomis::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The page's own click listener comes after the program's (which is added at document start)
// and keeps every click in the page, recording whether the program's took it.
constexpr const char* kLinksPage = R"(<!doctype html><html><head><title>Opener</title></head><body>
<a id="blank" href="https://example.com/blank" target="_blank">blank</a>
<a id="plain" href="https://example.com/plain">plain</a>
<a id="file" href="file:///etc/hosts" target="_blank">file</a>
<a id="mail" href="mailto:someone@example.com" target="_blank"><span id="mail-text">mail</span></a>
<a id="kept" href="https://example.com/kept" target="_blank">kept</a>
<script>
window.taken = [];
document.getElementById("kept").addEventListener("click", (event) => event.preventDefault());
window.addEventListener("click", (event) => { window.taken.push(event.defaultPrevented); event.preventDefault(); });
window.settle = (promise) => promise.then((value) => ({ ok: value === undefined ? null : value }),
                                          (error) => ({ error }));
</script></body></html>)";

// Fixture for the opener tests: each test gets a scratch directory named after this process with a
// bin subdirectory for executable scripts, plus a loopback server that serves kLinksPage at "/"
// and answers 404 for every other path. with_page runs the whole program once on that page, and
// opened() reads what the xdg-open script recorded.
class AppOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart, and remove_all clears anything an
    // earlier run with the same id left behind.
    directory_ = fs::temp_directory_path() / ("lomis_opener_e2e_" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    // create_directories makes directory_ and bin together; the first test puts bin at the front
    // of PATH so its scripts are found before the system's.
    fs::create_directories(directory_ / "bin");
    auto server = LoopbackHttpServer::start([](const HttpRequest& request) {
      if (request.path != "/") return HttpResponse{404, "text/plain", "not found"};
      return HttpResponse{200, "text/html; charset=utf-8", kLinksPage};
    });
    // An ASSERT in SetUp ends the test before its body runs, so no test runs without a server.
    ASSERT_TRUE(server) << server.error().message;
    server_ = std::move(*server);
  }
  void TearDown() override { fs::remove_all(directory_); }

  // Runs the program on the links page and `body` once the page has loaded.
  void with_page(const std::function<void(WebKitWebView*)>& body) {
    // A new platform is made on every call, so the second with_page in the reveal test starts the
    // program fresh. platform_ points at it only until run_app returns, after which it is reset.
    auto platform = platform::make_gtk_platform({.application_id = "com.lomis.desktop.e2e.opener"});
    platform_ = platform.get();
    // The idle callback below is a lambda without captures, so it can become a plain GSourceFunc;
    // the body reaches it through this struct as gpointer. observer lives on this stack frame, and
    // run_app blocks, so it outlives the callback.
    struct Observer {
      const std::function<void(WebKitWebView*)>* body;
    } observer{&body};
    // The source is added before run_app, so it first runs once the program's main loop is
    // spinning.
    g_idle_add(
        [](gpointer data) {
          GtkWindow* window = nullptr;
          WebKitWebView* view = nullptr;
          // The page counts as ready only when a view exists, has finished loading and its own
          // script has defined window.taken; before that the page's click recorder may not be
          // installed.
          wait_until([&] {
            window = find_toplevel_of_type(GTK_TYPE_APPLICATION_WINDOW);
            view = web_view_of(window);
            return view != nullptr && !webkit_web_view_is_loading(view) &&
                   evaluate(view, "return Array.isArray(window.taken);") == "true";
          });
          // If the wait timed out, view is null and the body is skipped, so the test's later
          // expectations fail on empty results.
          if (view != nullptr) (*static_cast<Observer*>(data)->body)(view);
          if (window != nullptr) gtk_window_close(window);
          // G_SOURCE_REMOVE makes the callback run only once.
          return G_SOURCE_REMOVE;
        },
        &observer);
    // address is a local that the settings lambda captures by reference; it stays alive for the
    // whole run_app call.
    std::string address = server_->url("/");
    EXPECT_EQ(run_app(*platform, [&] { return local_app_settings(address); }), 0);
    platform_ = nullptr;
  }

  // Wraps the expression in the page's window.settle, so a resolved value becomes {"ok": value},
  // with undefined turned into null, and a rejection becomes {"error": reason}. Because
  // allow_exceptions is false, text that is not JSON gives a discarded value instead of throwing,
  // and the comparisons in the test then fail.
  static json settle(WebKitWebView* view, const std::string& expression) {
    return json::parse(evaluate(view, "return await window.settle(" + expression + ");"), nullptr, false);
  }

  // If the script never ran, the record file does not exist, the stream fails, and the result is
  // empty.
  std::vector<std::string> opened() {
    std::ifstream file(directory_ / "opened");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  fs::path directory_;
  std::unique_ptr<LoopbackHttpServer> server_;
  // While with_page runs.
  platform::Platform* platform_ = nullptr;
};

TEST_F(AppOpenerTest, ClickedOutsideLinksAndOpenedUrlsGoToTheDefaultHandler) {
  // The stand-in records how many arguments it got and the first one.
  fs::path launcher = directory_ / "bin" / "xdg-open";
  // Appends one line per call, so a call with a single URL writes "1 " followed by that URL. The
  // test relies on the order of these lines matching the order of the opens.
  std::ofstream(launcher) << "#!/bin/sh\nprintf '%s %s\\n' \"$#\" \"$1\" >> '" + (directory_ / "opened").string() + "'\n";
  // owner_all gives the owner execute permission, which the shell script needs to run.
  fs::permissions(launcher, fs::perms::owner_all);
  // A named application is opened through its launcher, which is waited for; this one fails.
  fs::path application_launcher = directory_ / "bin" / "gtk4-launch";
  // Overwrites its record with each argument followed by "|", then exits with status 4, so the
  // test covers a launch that fails.
  std::ofstream(application_launcher) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" + (directory_ / "launched").string() +
                                             "'\nexit 4\n";
  fs::permissions(application_launcher, fs::perms::owner_all);
  // getenv may return null, so an empty string is saved. The saved PATH is restored once with_page
  // returns.
  std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", ((directory_ / "bin").string() + ":" + path).c_str(), 1);

  // element is the id of the element that receives the click. modifiers is a JS object literal
  // merged into the MouseEvent options. taken is the defaultPrevented value the page's window
  // listener is expected to record.
  struct Click {
    const char* element;
    const char* modifiers;  // MouseEvent fields
    bool taken;
  };
  // In order: a target=_blank link, a plain link, the plain link with Shift held, a file: link,
  // the blank link with Meta held, the blank link with the middle button, a click on the span
  // inside the mailto link, and a link whose own handler already calls preventDefault.
  const std::vector<Click> clicks = {
      {"blank", "{}", true},
      {"plain", "{}", false},
      {"plain", "{ shiftKey: true }", true},
      {"file", "{}", false},
      {"blank", "{ metaKey: true }", false},
      {"blank", "{ button: 1 }", false},
      {"mail-text", "{}", true},
      // Prevented by the page's own handler, which the recorder sees as well; the list of
      // opened URLs below shows that it stayed in the page.
      {"kept", "{}", true},
  };
  // These values are filled inside the page run and checked only after the program has ended.
  json outcomes;
  json refused_ftp;
  json refused_with;
  json opened_tel;
  std::optional<Status> launched;
  with_page([&](WebKitWebView* view) {
    // dispatchEvent is synchronous, and bubbles lets each click reach the window listener.
    // cancelable is needed for preventDefault to set defaultPrevented at all. So window.taken
    // lines up index by index with clicks.
    for (const Click& click : clicks) {
      evaluate(view, std::string("document.getElementById('") + click.element +
                         "').dispatchEvent(new MouseEvent('click', Object.assign({ bubbles: true, cancelable: true, "
                         "composed: true }, " + click.modifiers + ")));");
    }
    outcomes = json::parse(evaluate(view, "return window.taken;"), nullptr, false);
    // A tel: URL containing a space is let through; the expected record below shows it arrives as
    // one argument.
    opened_tel = settle(view, "window.__SHELL_INTERNALS__.invoke('plugin:opener|open_url', { url: 'tel:+41 44' })");
    refused_ftp = settle(view, "window.__SHELL_INTERNALS__.invoke('plugin:opener|open_url', { url: 'ftp://example.com/' })");
    refused_with = settle(view, "window.__SHELL_INTERNALS__.invoke('plugin:opener|open_url', "
                                "{ url: 'https://example.com/', with: 'firefox' })");
    // Four opens are expected: the blank link, the Shift-clicked plain link, the mailto link and
    // the tel URL. The wait is needed because they run outside the page, after the page's calls
    // have returned.
    wait_until([&] { return opened().size() >= 4; }, 10s);
    // The platform is called directly here, not through the page, so the refusal the page got for
    // opening with a named application does not apply.
    platform_->open_with_application("https://example.com/a b", "firefox",
                                     [&](Status outcome) { launched = std::move(outcome); });
    wait_until([&] { return launched.has_value(); }, 10s);
  });
  ::setenv("PATH", path.c_str(), 1);

  // ASSERT rather than EXPECT, so a short list stops the test before the loop indexes past its
  // end.
  ASSERT_EQ(outcomes.size(), clicks.size()) << outcomes;
  for (size_t i = 0; i < clicks.size(); ++i) {
    EXPECT_EQ(outcomes[i], clicks[i].taken) << clicks[i].element << " " << clicks[i].modifiers;
  }
  EXPECT_EQ(opened_tel, (json{{"ok", nullptr}}));
  EXPECT_EQ(refused_ftp, (json{{"error", "Not allowed to open url ftp://example.com/"}}));
  EXPECT_EQ(refused_with, (json{{"error", "Not allowed to open url https://example.com/ with firefox"}}));
  ASSERT_TRUE(launched.has_value());
  // A Status that converts to false carries the failure and its error message.
  ASSERT_FALSE(*launched);
  // The message quotes each argument of the launch and ends with the exit status the gtk4-launch
  // script chose.
  EXPECT_EQ(launched->error().message,
            "Launcher \"gtk4-launch\" \"firefox\" \"https://example.com/a b\" failed with exit status: 4");
  std::ifstream launched_record(directory_ / "launched");
  // The URL with a space reached the script as a single argument.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(launched_record), {}), "firefox|https://example.com/a b|");
  // Each URL as the one argument of the handler, in the order opened.
  EXPECT_EQ(opened(), (std::vector<std::string>{"1 https://example.com/blank", "1 https://example.com/plain",
                                                "1 mailto:someone@example.com", "1 tel:+41 44"}));
}

TEST_F(AppOpenerTest, RevealedFilesReachTheFileManagerAsCanonicalFileUris) {
  // The space and the "#" in these names test percent-encoding. The symlink checks that paths are
  // resolved to their targets before they are sent.
  fs::create_directories(directory_ / "two words");
  std::ofstream(directory_ / "two words" / "report #1.txt") << "x";
  fs::create_symlink(directory_ / "two words" / "report #1.txt", directory_ / "link");
  // directory_ sits under the temp directory, which may itself involve symlinks, so the expected
  // URIs are built from its canonical form.
  fs::path canonical = fs::canonical(directory_);

  std::vector<ShowItemsCall> calls;
  json revealed;
  json missing;
  json empty;
  json unavailable;
  {
    // The block makes the file manager go away before the second with_page, so that run finds
    // nothing on the bus. file_manager.ready() is checked so a failed start does not pass for a
    // refused reveal.
    FakeFileManager file_manager(session_bus_address());
    ASSERT_TRUE(file_manager.ready());
    with_page([&](WebKitWebView* view) {
      // The link resolves to the text file, and "two words/../two words" resolves back to the
      // directory itself.
      json paths = {(directory_ / "link").string(), (directory_ / "two words" / ".." / "two words").string()};
      revealed = settle(view, "window.__SHELL_INTERNALS__.invoke('plugin:opener|reveal_item_in_dir', { paths: " +
                                  paths.dump() + " })");
      // One missing path rejects the whole call. Since only one call is recorded in the end,
      // neither this call nor the empty one reached the file manager.
      json with_missing = {(directory_ / "link").string(), (directory_ / "missing").string()};
      missing = settle(view, "window.__SHELL_INTERNALS__.invoke('plugin:opener|reveal_item_in_dir', { paths: " +
                                 with_missing.dump() + " })");
      empty = settle(view, "window.__SHELL_INTERNALS__.invoke('plugin:opener|reveal_item_in_dir', { paths: [] })");
    });
    // The calls are copied out while file_manager still exists.
    calls = file_manager.calls();
  }
  EXPECT_EQ(revealed, (json{{"ok", nullptr}}));
  EXPECT_EQ(missing, (json{{"error", "No such file or directory"}}));
  EXPECT_EQ(empty, (json{{"ok", nullptr}}));
  ASSERT_EQ(calls.size(), 1u);
  // Both paths go in one call, in order, as file URIs: a space becomes %20 and "#" becomes %23.
  EXPECT_EQ(calls[0].uris, (std::vector<std::string>{"file://" + canonical.string() + "/two%20words/report%20%231.txt",
                                                     "file://" + canonical.string() + "/two%20words"}));

  // With no file manager on the bus the page hears why.
  with_page([&](WebKitWebView* view) {
    unavailable = settle(view, "window.__SHELL_INTERNALS__.invoke('plugin:opener|reveal_item_in_dir', { paths: [" +
                                   json((directory_ / "link").string()).dump() + "] })");
  });
  ASSERT_TRUE(unavailable.contains("error")) << unavailable;
  // rfind with position 0 works as a starts-with test. Only the fixed prefix is checked because
  // the rest comes from the bus error.
  EXPECT_EQ(unavailable["error"].get<std::string>().rfind("cannot show the items in the file manager: ", 0), 0u)
      << unavailable;
}

}  // namespace
}  // namespace lomis::testing
