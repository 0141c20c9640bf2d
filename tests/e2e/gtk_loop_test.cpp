// The GTK backend's event loop: how it ends and how other threads reach it.

#include <atomic>
#include <thread>
#include <vector>

#include "gtk_backend_fixture.h"

namespace lomis::testing {
namespace {

TEST_F(GtkBackendTest, ClosingTheLastWindowEndsTheLoopWithZero) {
  bool ran_between_closes = false;
  int code = platform_->run([&] {
    ASSERT_TRUE(platform_->create_window(window_options("a", "/plain", "window a")));
    ASSERT_TRUE(platform_->create_window(window_options("b", "/plain", "window b")));
    ASSERT_NE(wait_for_loaded_window("window a"), nullptr);
    GtkWindow* b = wait_for_loaded_window("window b");
    ASSERT_NE(b, nullptr);

    ASSERT_TRUE(platform_->close_window("a"));
    EXPECT_FALSE(platform_->has_window("a"));
    EXPECT_FALSE(platform_->close_window("a"));
    // One window is still open, so the loop keeps running and delivering tasks.
    platform_->post_to_main([&] { ran_between_closes = true; });
    EXPECT_TRUE(wait_until([&] { return ran_between_closes; }, 5s));
    EXPECT_EQ(platform_->window_labels(), std::vector<std::string>{"b"});

    // The last one is closed as the window manager's close button would.
    gtk_window_close(b);
    EXPECT_TRUE(platform_->window_labels().empty());
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(ran_between_closes);
}

TEST_F(GtkBackendTest, RequestExitEndsTheLoopWithItsCodeAndClosesTheWindows) {
  int code = platform_->run([&] {
    ASSERT_TRUE(platform_->create_window(window_options("main", "/plain", "exiting")));
    ASSERT_NE(wait_for_loaded_window("exiting"), nullptr);
    // A later close of the last window must not replace the requested code.
    platform_->post_to_main([&] {
      platform_->request_exit(3);
      platform_->close_window("main");
    });
  });
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(platform_->window_labels().empty());
  EXPECT_EQ(count_toplevels(GTK_TYPE_APPLICATION_WINDOW), 0);
}

TEST_F(GtkBackendTest, RequestExitWithWindowsOpenClosesThem) {
  int code = platform_->run([&] {
    ASSERT_TRUE(platform_->create_window(window_options("main", "/plain", "left open")));
    ASSERT_NE(wait_for_loaded_window("left open"), nullptr);
    platform_->request_exit(7);
  });
  EXPECT_EQ(code, 7);
  EXPECT_FALSE(platform_->has_window("main"));
  EXPECT_EQ(count_toplevels(GTK_TYPE_APPLICATION_WINDOW), 0);
}

TEST_F(GtkBackendTest, TasksPostedFromAnotherThreadRunOnTheMainThreadInOrder) {
  constexpr int kTasks = 200;
  std::vector<int> order;
  std::atomic<int> off_main{0};
  run_script(*platform_, [&] {
    const std::thread::id main_thread = std::this_thread::get_id();
    std::thread poster([&] {
      for (int i = 0; i < kTasks; ++i) {
        platform_->post_to_main([&, i] {
          if (std::this_thread::get_id() != main_thread) ++off_main;
          order.push_back(i);
        });
      }
    });
    poster.join();
    ASSERT_TRUE(wait_until([&] { return order.size() == kTasks; }, 10s)) << order.size() << " tasks ran";

    // Posting from the main thread queues the task instead of running it at once.
    bool ran = false;
    platform_->post_to_main([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(wait_until([&] { return ran; }, 5s));
  });
  EXPECT_EQ(off_main, 0);
  ASSERT_EQ(order.size(), static_cast<size_t>(kTasks));
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(order[i], i);
}

}  // namespace
}  // namespace lomis::testing
