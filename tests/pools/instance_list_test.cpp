/*
 * Checks InstanceList against real Transforms: removals out of order, oldest-first access,
 * re-adding, and removal by id once an entry's object is destroyed. Make names each object after
 * its index, so Names can show the list's order as text and a wrong order is readable in a
 * failure.
 */
#include "pools/instance_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "support/world_fixture.h"

namespace hestrel::pools {
namespace {

class InstanceListTest : public hestrel::test::WorldTest {
 protected:
  std::vector<Transform*> Make(int n) {
    std::vector<Transform*> out;
    for (int i = 0; i < n; ++i) out.push_back(GameObject::Create(std::to_string(i))->transform());
    return out;
  }
  static std::string Names(const InstanceList& list) {
    std::string out;
    list.for_each([&](const Handle<Transform>& h) { out += (out.empty() ? "" : " ") + InstanceName(h.get()); });
    return out;
  }
};

TEST_F(InstanceListTest, OrderMembershipAndTheOldestSurviveManyRemovals) {
  auto t = Make(200);
  InstanceList list;
  for (Transform* x : t) list.push_back(x);
  // Remove all but every tenth, from the middle out: holes far outnumber entries.
  for (int i = 0; i < 200; ++i) {
    // i % 10 is zero for 0, 10, ... 190, so 180 entries go and 20 stay. The fourth survivor,
    // at(3), is then t[30].
    if (i % 10) {
      EXPECT_TRUE(list.remove(t[i]));
    }
  }
  EXPECT_FALSE(list.remove(t[1])) << "gone already";
  EXPECT_EQ(list.size(), 20);
  EXPECT_TRUE(list.contains(t[190]));
  EXPECT_FALSE(list.contains(t[191]));
  EXPECT_EQ(list.front().get(), t[0]);
  EXPECT_EQ(list.at(3).get(), t[30]);
  EXPECT_EQ(list.pop_front().get(), t[0]);
  EXPECT_EQ(list.front().get(), t[10]);
  list.push_back(t[1]);
  EXPECT_EQ(list.at(list.size() - 1).get(), t[1]) << "a re-added entry is the newest";
  // With 0 popped and 1 appended the list reads 10, 20, ... 190, 1.
  EXPECT_EQ(Names(list).substr(0, 8), "10 20 30");
  while (!list.empty()) list.pop_front();
  EXPECT_FALSE(list.contains(t[10]));
  for (Transform* x : t) list.push_back(x);  // the index takes them all again
  EXPECT_EQ(list.size(), 200);
  EXPECT_TRUE(list.contains(t[199]));
}

TEST_F(InstanceListTest, ADestroyedEntryStaysUntilRemovedById) {
  auto t = Make(3);
  InstanceList list;
  for (Transform* x : t) list.push_back(x);
  // Taken while the object is alive, because the removal below has only the id to go by.
  const std::int64_t id = t[0]->instance_id();
  DestroyImmediate(t[0]->gameObject());
  EXPECT_FALSE(list.front().alive());
  EXPECT_EQ(list.front_id(), id);
  EXPECT_TRUE(list.remove_id(id));
  EXPECT_EQ(list.front().get(), t[1]);
  EXPECT_EQ(list.size(), 2);
}

}  // namespace
}  // namespace hestrel::pools
