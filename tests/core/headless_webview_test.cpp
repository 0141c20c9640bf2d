// The headless backend's web views as the core's tests drive them: scheme requests played
// as a page would, posted messages, and evaluated script, across threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/headless/headless_platform.h"

namespace lomis::platform {
namespace {

using namespace std::chrono_literals;

// Builds a POST on the ipc scheme for the given web view with body "hi", which WorkerScheme
// answers as "hi back".
SchemeRequest ipc_request(const std::string& label, const std::string& path) {
  return SchemeRequest{
      .webview_label = label,
      .method = "POST",
      .url = "ipc://localhost/" + path,
      .headers = {{"Content-Type", "text/plain"}},
      .body = {'h', 'i'},
  };
}

// A 200 text/plain response whose body is the given text.
SchemeResponse text_answer(const std::string& text) {
  return SchemeResponse{200, {{"Content-Type", "text/plain"}}, std::vector<uint8_t>(text.begin(), text.end())};
}

// Answers from a worker thread, dropping the call named "dropped".
class WorkerScheme {
 public:
  // The handler captures this, so the WorkerScheme must outlive every call to it. It records each
  // request and answers from a new jthread, which joins when the WorkerScheme is destroyed.
  SchemeHandler handler() {
    return [this](SchemeRequest request, SchemeResponder respond) {
      seen_.push_back(request);
      if (request.url.ends_with("/dropped")) return;
      std::string echo(request.body.begin(), request.body.end());
      // The responder is moved into the worker; the second respond checks that only the first
      // answer counts.
      workers_.emplace_back([respond = std::move(respond), echo] {
        respond(text_answer(echo + " back"));
        respond(text_answer("a second answer is ignored"));
      });
    };
  }
  const std::vector<SchemeRequest>& seen() const { return seen_; }

 private:
  std::vector<SchemeRequest> seen_;
  std::vector<std::jthread> workers_;
};

TEST(HeadlessWebView, SchemeCallPlayedOnTheLoopGetsTheAnswerGivenFromAWorker) {
  HeadlessPlatform platform;
  WorkerScheme ipc;
  platform.register_uri_scheme("ipc", ipc.handler());
  EXPECT_EQ(platform.registered_schemes(), std::vector<std::string>{"ipc"});

  platform.run([&] {
    ASSERT_TRUE(platform.create_window({.label = "main"}));
    // Sent on the loop thread, the handler runs synchronously, but the answer comes from the
    // worker, so wait blocks for up to 5s.
    auto call = platform.send_scheme_request(ipc_request("main", "echo"));
    ASSERT_TRUE(call) << call.error().message;
    // The handler ran at once, on this thread.
    ASSERT_EQ(ipc.seen().size(), 1u);
    EXPECT_EQ(ipc.seen()[0].webview_label, "main");
    EXPECT_EQ(ipc.seen()[0].url, "ipc://localhost/echo");

    std::optional<SchemeResponse> response = (*call)->wait(5s);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(std::string(response->body.begin(), response->body.end()), "hi back");
    platform.request_exit(0);
  });
}

TEST(HeadlessWebView, SchemeCallPlayedFromATestThreadWhileTheLoopRuns) {
  HeadlessPlatform platform;
  WorkerScheme ipc;
  platform.register_uri_scheme("ipc", ipc.handler());
  // ready lets the test thread send only after the window exists; the atomic wait blocks until the
  // flag leaves false.
  std::atomic<bool> ready{false};
  std::jthread loop([&] {
    platform.run([&] {
      (void)platform.create_window({.label = "main"});
      ready = true;
      ready.notify_all();
    });
  });
  ready.wait(false);

  // Sent from the test thread while the loop runs on another thread, so send_scheme_request is
  // shown working off the loop.
  auto call = platform.send_scheme_request(ipc_request("main", "echo"));
  ASSERT_TRUE(call);
  std::optional<SchemeResponse> response = (*call)->wait(5s);
  // Exit is requested before the join, because run returns only after request_exit.
  platform.request_exit(0);
  loop.join();
  ASSERT_TRUE(response);
  EXPECT_EQ(std::string(response->body.begin(), response->body.end()), "hi back");
}

TEST(HeadlessWebView, DroppedCallsAnswersForClosedWindowsAndUnknownSchemesGetNoAnswer) {
  HeadlessPlatform platform;
  WorkerScheme ipc;
  platform.register_uri_scheme("ipc", ipc.handler());
  // kept holds the slow scheme's responder so that it can be called after its window has closed.
  SchemeResponder kept;
  platform.register_uri_scheme("slow", [&](SchemeRequest, SchemeResponder respond) { kept = std::move(respond); });

  platform.run([&] {
    ASSERT_TRUE(platform.create_window({.label = "main"}));
    // Keeps the loop running once "main" has closed.
    ASSERT_TRUE(platform.create_window({.label = "other"}));
    auto dropped = platform.send_scheme_request(ipc_request("main", "dropped"));
    ASSERT_TRUE(dropped);
    // The handler returned without calling the responder, so wait times out after 100ms with
    // nullopt.
    EXPECT_EQ((*dropped)->wait(100ms), std::nullopt);

    auto late = platform.send_scheme_request({.webview_label = "main", .method = "GET", .url = "slow://x"});
    ASSERT_TRUE(late);
    ASSERT_TRUE(platform.close_window("main"));
    // An answer given after its window closed is dropped, so the call still reports no response.
    kept(text_answer("too late"));
    EXPECT_EQ((*late)->wait(100ms), std::nullopt);

    // No web view label and an unregistered scheme: the send itself fails, naming the scheme taken
    // from the URL.
    auto unknown = platform.send_scheme_request({.url = "asset://localhost/x"});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "no handler is registered for scheme `asset`");
    platform.request_exit(0);
  });
}

TEST(HeadlessWebView, PostedMessagesReachTheHandlerOnTheLoop) {
  HeadlessPlatform platform;
  // received is written by the handler on the loop thread and read only after the join; count is
  // the atomic the test thread polls.
  std::vector<std::pair<ScriptMessage, std::thread::id>> received;
  std::atomic<size_t> count{0};
  // Before a handler is set, a posted message is lost, as in a web view.
  platform.post_script_message("main", "https://app.test/", "lost");
  platform.set_script_message_handler(
      [&](const ScriptMessage& message) {
        received.emplace_back(message, std::this_thread::get_id());
        ++count;
      });

  std::thread::id loop_thread;
  std::jthread loop([&] {
    platform.run([&] {
      loop_thread = std::this_thread::get_id();
      platform.post_script_message("main", "https://app.test/a", "on the loop");
    });
  });
  // wait_until polls the predicate for up to 5s; the first message is posted from inside run.
  ASSERT_TRUE(platform.wait_until([&] { return count == 1; }, 5s));
  // Posted from the test thread, yet delivered on the loop thread, as the last check shows.
  platform.post_script_message("other", "https://other.test/", "from the test thread");
  ASSERT_TRUE(platform.wait_until([&] { return count == 2; }, 5s));
  platform.request_exit(0);
  loop.join();

  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].first.webview_label, "main");
  EXPECT_EQ(received[0].first.frame_url, "https://app.test/a");
  EXPECT_EQ(received[0].first.text, "on the loop");
  EXPECT_EQ(received[1].first.webview_label, "other");
  EXPECT_EQ(received[1].first.text, "from the test thread");
  EXPECT_EQ(received[1].second, loop_thread);
}

TEST(HeadlessWebView, ScriptsEvaluatedFromAnyThreadAreKeptPerWindowInOrder) {
  HeadlessPlatform platform;
  platform.run([&] {
    ASSERT_TRUE(platform.create_window({.label = "main"}));
    ASSERT_TRUE(platform.create_window({.label = "gone"}));
    // A script queued for a window that then closes is discarded along with the window.
    platform.evaluate_script("gone", "queued before the close");
    ASSERT_TRUE(platform.close_window("gone"));
    // The thread is joined at once, so all three scripts are queued before the checks below;
    // "nobody" names no window, so its script is dropped.
    std::jthread([&] {
      platform.evaluate_script("main", "first()");
      platform.evaluate_script("nobody", "dropped()");
      platform.evaluate_script("main", "second()");
    }).join();
    // Scripts run on the loop, as in a web view: nothing yet.
    EXPECT_TRUE(platform.evaluated_scripts("main").empty());

    // Each call waits for the loop to run the window's next queued script, in queue order; once
    // both have run, a 50ms wait returns nullopt.
    EXPECT_EQ(platform.next_evaluated_script("main", 5s), "first()");
    EXPECT_EQ(platform.next_evaluated_script("main", 5s), "second()");
    EXPECT_EQ(platform.next_evaluated_script("main", 50ms), std::nullopt);
    // evaluated_scripts returns the full history, not just the scripts not yet taken.
    EXPECT_EQ(platform.evaluated_scripts("main"), (std::vector<std::string>{"first()", "second()"}));
    EXPECT_TRUE(platform.evaluated_scripts("gone").empty());
    EXPECT_TRUE(platform.evaluated_scripts("nobody").empty());
    platform.request_exit(0);
  });
}

}  // namespace
}  // namespace lomis::platform
