#include "net/vector_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using kesh::VectorQueue;

TEST(VectorQueueTest, KeepsOrderThroughCompactionAndReleasesWhatItGivesUp) {
  // A queue that never runs empty: the taken front is compacted away as it
  // grows, and the order holds across it.
  VectorQueue<std::shared_ptr<int>> queue;
  std::vector<std::weak_ptr<int>> watched;
  int next = 0, expected = 0;
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 10; ++i) {
      auto item = std::make_shared<int>(next++);
      watched.push_back(item);
      queue.push_back(std::move(item));
    }
    for (int i = 0; i < 9; ++i) {
      if (i % 2 == 0) {
        EXPECT_EQ(*queue.take_front(), expected++);
      } else {
        EXPECT_EQ(*queue.front(), expected++);
        queue.pop_front();
      }
    }
  }
  EXPECT_EQ(queue.size(), 50u);
  // What left the queue is released at once, whichever way it left.
  for (int i = 0; i < expected; ++i) EXPECT_TRUE(watched[i].expired()) << i;
  for (int i = expected; i < next; ++i) EXPECT_FALSE(watched[i].expired()) << i;
  int seen = expected;
  for (const auto& item : queue) EXPECT_EQ(*item, seen++);
  std::vector<std::shared_ptr<int>> rest;
  queue.drain(rest);
  EXPECT_TRUE(queue.empty());
  ASSERT_EQ(rest.size(), 50u);
  EXPECT_EQ(*rest.front(), expected);
  EXPECT_EQ(*rest.back(), next - 1);
}

TEST(VectorQueueTest, StorageIsKeptWhenSmallAndGivenBackWhenLarge) {
  VectorQueue<int, 16> queue;
  for (int i = 0; i < 10; ++i) queue.push_back(i);
  const std::size_t kept = queue.capacity();
  while (!queue.empty()) queue.pop_front();
  EXPECT_EQ(queue.capacity(), kept);  // runs empty, starts over in the same storage
  for (int i = 0; i < 100; ++i) queue.push_back(i);
  EXPECT_GT(queue.capacity(), 16u);
  while (!queue.empty()) queue.take_front();
  EXPECT_EQ(queue.capacity(), 0u);
}

}  // namespace
