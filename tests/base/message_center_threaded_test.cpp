#include "base/message_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "runtime/core/application.h"

namespace hestrel {
namespace {

TEST(MessageCenterThreaded, CallsFromWorkersRunOnTheMainThreadAllOfThem) {
  MessageCenter::ResetForTest();
  constexpr int kThreads = 4, kEach = 250;
  int handled = 0;  // main thread only: a race here would be a fault
  int off_main = 0;
  auto handler = MessageFunc::Native([&](const MessageArgs& a) {
    if (!Application::IsMainThread()) ++off_main;
    handled += std::any_cast<int>(a.at(0));
  });
  std::atomic<int> done{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) MessageCenter::Call(handler, {1});
      done++;
    });
  // The main thread drains as the frames would, while the workers post.
  while (done.load() < kThreads) MessageCenter::DealMessage();
  for (auto& w : workers) w.join();
  MessageCenter::DealMessage();
  EXPECT_EQ(handled, kThreads * kEach);
  EXPECT_EQ(off_main, 0);
}

TEST(MessageCenterThreaded, RegisterAndPostFromAnyThread) {
  MessageCenter::ResetForTest();
  std::vector<int> got;
  std::thread([&] {
    MessageCenter::Register("Extract", MessageFunc::Native([&](const MessageArgs& a) {
      got.push_back(std::any_cast<int>(a[0]));
    }));
    for (int i = 0; i < 100; ++i) MessageCenter::Post("Extract", {i});
  }).join();
  MessageCenter::DealMessage();
  ASSERT_EQ(got.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], i);
  MessageCenter::ResetForTest();
}

TEST(MessageCenterThreaded, AHandlerMayWaitOnAnotherThreadThatPostsAndRegisters) {
  // Handlers run with the lock released: a worker that the handler waits for
  // gets through Post and Register at once.
  MessageCenter::ResetForTest();
  std::thread worker;
  bool worker_done_in_time = false;
  std::vector<int> got;
  MessageCenter::Register("Extract", MessageFunc::Native([&](const MessageArgs&) {
    std::promise<void> done;
    auto finished = done.get_future();
    worker = std::thread([&, done = std::move(done)]() mutable {
      MessageCenter::Register("Download", MessageFunc::Native([&](const MessageArgs& a) {
        got.push_back(std::any_cast<int>(a.at(0)));
      }));
      MessageCenter::Post("Download", {5});
      done.set_value();
    });
    worker_done_in_time = finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  }));
  MessageCenter::Post("Extract");
  MessageCenter::DealMessage();
  worker.join();
  EXPECT_TRUE(worker_done_in_time) << "the worker was blocked while the handler ran";
  EXPECT_EQ(got, std::vector<int>{5});  // posted during the drain, handled in it
  MessageCenter::ResetForTest();
}

}  // namespace
}  // namespace hestrel
