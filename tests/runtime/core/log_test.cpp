/*
 * Checks how the log hands lines to its listeners: level, text and order, removal, logging from
 * inside a listener, throwing listeners, and lines written on other threads. The fixture registers
 * vectors as listeners, and each test logs and then compares what the vectors collected. AnyThread
 * listeners are called on the writing thread, while MainThread ones get a worker's lines when the
 * main thread next logs or calls DeliverPending.
 */
#include "runtime/core/log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace hestrel {
namespace {

struct Seen {
  LogLevel level;
  std::string text;
  bool operator==(const Seen&) const = default;
};

// Quiet log with listeners removed at the end, so tests don't leak into each other.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    echo_ = Log::Echo();
    Log::SetEcho(false);
  }
  void TearDown() override {
    for (auto id : ids_) Log::RemoveListener(id);
    Log::SetEcho(echo_);
  }
  // The text is copied into a string because the view need not outlive the call. The vector is
  // held by reference until TearDown removes the listener, so nothing may log between the end of a
  // test body and TearDown.
  Log::ListenerId Listen(std::vector<Seen>& into, Log::Delivery d = Log::Delivery::AnyThread) {
    auto id = Log::AddListener([&into](LogLevel l, std::string_view t) { into.push_back({l, std::string(t)}); }, d);
    ids_.push_back(id);
    return id;
  }
  std::vector<Log::ListenerId> ids_;
  bool echo_ = true;
};

TEST_F(LogTest, EveryListenerGetsEveryLineWithItsLevelInOrder) {
  std::vector<Seen> a, b;
  Listen(a);
  Listen(b, Log::Delivery::MainThread);
  Log::Info("one");
  Log::Warning("two");
  Log::Error("three");
  std::vector<Seen> want{{LogLevel::Info, "one"}, {LogLevel::Warning, "two"}, {LogLevel::Error, "three"}};
  EXPECT_EQ(a, want);
  EXPECT_EQ(b, want);  // written on the main thread: delivered at once
}

TEST_F(LogTest, RemovedListenerHearsNothingMore) {
  std::vector<Seen> a;
  auto id = Listen(a);
  Log::Info("before");
  Log::RemoveListener(id);
  Log::Info("after");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].text, "before");
  Log::RemoveListener(id);  // twice is harmless
}

TEST_F(LogTest, ListenerThatLogsSeesItsLineAfterTheCurrentOne) {
  std::vector<Seen> seen;
  ids_.push_back(Log::AddListener([&](LogLevel, std::string_view t) {
    seen.push_back({LogLevel::Info, std::string(t)});
    // Only "outer" triggers another line; without this check "inner" would log itself again
    // without end.
    if (t == "outer") Log::Info("inner");
  }));
  std::vector<Seen> other;
  // Registered second, so it would hear "inner" before "outer" if the nested line were delivered
  // at once instead of after the current one.
  Listen(other);
  Log::Info("outer");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "outer");
  EXPECT_EQ(seen[1].text, "inner");
  ASSERT_EQ(other.size(), 2u);
  EXPECT_EQ(other[1].text, "inner");
}

TEST_F(LogTest, ThrowingListenerDoesNotCostOthersTheLine) {
  ids_.push_back(Log::AddListener([](LogLevel, std::string_view) { throw std::runtime_error("bad"); }));
  std::vector<Seen> a;
  Listen(a);
  Log::Info("x");
  EXPECT_EQ(a.size(), 1u);
}

TEST_F(LogTest, MainThreadListenerGetsWorkerLinesAtDeliveryInWrittenOrder) {
  std::vector<Seen> main, any;
  Listen(main, Log::Delivery::MainThread);
  Listen(any);
  // Joining first means the worker's push into any has finished before the main thread reads it,
  // so the vectors need no lock.
  std::thread([] { Log::Warning("from worker"); }).join();
  EXPECT_TRUE(main.empty());
  ASSERT_EQ(any.size(), 1u);  // any-thread listeners hear it on the worker

  // A main-thread line first hands over what was waiting, so order holds.
  Log::Info("from main");
  std::vector<Seen> want{{LogLevel::Warning, "from worker"}, {LogLevel::Info, "from main"}};
  EXPECT_EQ(main, want);

  std::thread([] { Log::Error("late"); }).join();
  Log::DeliverPending();
  ASSERT_EQ(main.size(), 3u);
  EXPECT_EQ(main[2], (Seen{LogLevel::Error, "late"}));
}

TEST(LogLevelName, NamesEachLevel) {
  EXPECT_EQ(LogLevelName(LogLevel::Info), "Info");
  EXPECT_EQ(LogLevelName(LogLevel::Warning), "Warning");
  EXPECT_EQ(LogLevelName(LogLevel::Error), "Error");
}

}  // namespace
}  // namespace hestrel
