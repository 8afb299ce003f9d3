/*
 * Tests PendingQueue without a world: commands and actions are queued, Pass() runs one pass, and a
 * shared log records what ran in which order. Commands stand in for routines, so "starting" one
 * merely logs its name.
 */
#include "app/pending_queue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace hestrel {
namespace {

struct QueueFixture : ::testing::Test {
  PendingQueue<std::string> queue;
  std::vector<std::string> log;
  int errors = 0;

  // Errors are counted, not rethrown, so a test can go on with the next pass after a failure.
  void Pass() {
    queue.RunPass([this](std::string& c) { log.push_back("start " + c); },
                  [this](std::exception_ptr) { ++errors; });
  }
  // The name is copied into the action, which runs after this call has returned.
  std::function<void()> Act(std::string name) {
    return [this, name] { log.push_back(name); };
  }
};

TEST_F(QueueFixture, RoutinesStartBeforeActionsEachInQueueOrder) {
  queue.QueueAction(Act("a1"));
  queue.QueueCommand("r1");
  queue.QueueAction(nullptr);  // an empty action is skipped
  queue.QueueAction(Act("a2"));
  queue.QueueCommand("r2");
  Pass();
  EXPECT_EQ(log, (std::vector<std::string>{"start r1", "start r2", "a1", "a2"}));
  EXPECT_TRUE(queue.Empty());
  Pass();
  EXPECT_EQ(log.size(), 4u);  // each ran once
}

TEST_F(QueueFixture, WorkQueuedDuringThePassRunsInItOrWaitsNeverLost) {
  queue.QueueAction([this] {
    log.push_back("a1");
    queue.QueueAction(Act("queued by a1"));  // same pass
    queue.QueueCommand("queued by a1");      // routines were already started: next pass
  });
  Pass();
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "queued by a1"}));
  EXPECT_FALSE(queue.Empty());
  Pass();
  EXPECT_EQ(log.back(), "start queued by a1");
  EXPECT_TRUE(queue.Empty());
}

// r1 was started before the action threw, so it must not start again in the second pass; a3 is the
// one item left.
TEST_F(QueueFixture, FailingActionIsDroppedWithThoseBeforeItAndTheRestStay) {
  queue.QueueCommand("r1");
  queue.QueueAction(Act("a1"));
  queue.QueueAction([] { throw std::runtime_error("boom"); });
  queue.QueueAction(Act("a3"));
  Pass();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"start r1", "a1"}));
  Pass();  // neither r1 nor a1 nor the failed one runs again
  EXPECT_EQ(log, (std::vector<std::string>{"start r1", "a1", "a3"}));
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(queue.Empty());
}

}  // namespace
}  // namespace hestrel
