#include "net/request_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace kesh {
namespace {

// A handler that tells which serial it was stored under.
ResultHandler Tagged(std::uint16_t serial, std::vector<std::uint16_t>& calls) {
  return [serial, &calls](const Result&) { calls.push_back(serial); };
}

// The table against a plain ordered map, under the patterns a session
// makes: answers in order and out of order, a request that is never
// answered while the serials wrap round it, and many in flight at once.
TEST(RequestTableTest, BehavesAsAnOrderedMapOfTheSerialsInFlight) {
  struct Case {
    const char* name;
    int inFlight;
    bool stuck;     // serial 1 is never answered
    bool shuffled;  // answers come in any order within the window
  };
  const Case cases[] = {
      {"one at a time", 1, false, false},
      {"64 in order", 64, false, false},
      {"64 out of order", 64, false, true},
      {"a stuck one while the serials wrap", 64, true, true},
      {"more than the table's slots", 2500, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestTable table;
    std::map<std::uint16_t, bool> model;
    std::vector<std::uint16_t> calls;
    std::mt19937 random(7);
    std::vector<std::uint16_t> window;
    std::uint16_t serial = 0;
    // Over two laps of the serial space.
    for (int round = 0; round < 140000; ++round) {
      ++serial;
      if (model.count(serial)) {
        // The stuck one, a lap later: refused, nothing changes (the caller
        // keeps its handler, to answer 5).
        ResultHandler refused = Tagged(serial, calls);
        EXPECT_FALSE(table.Add(serial, std::move(refused)));
        EXPECT_TRUE(refused);
        continue;
      }
      ASSERT_TRUE(table.Add(serial, Tagged(serial, calls))) << serial;
      model[serial] = true;
      if (c.stuck && round == 0) continue;  // never answered
      window.push_back(serial);
      if (static_cast<int>(window.size()) < c.inFlight) continue;
      std::size_t pick = c.shuffled ? random() % window.size() : 0;
      const std::uint16_t answered = window[pick];
      window.erase(window.begin() + static_cast<long>(pick));
      ResultHandler handler;
      ASSERT_TRUE(table.Take(answered, handler)) << answered;
      EXPECT_FALSE(table.Take(answered, handler));
      model.erase(answered);
      handler(Result(0));
      ASSERT_EQ(calls.back(), answered);
      ASSERT_EQ(table.Size(), model.size());
    }
    EXPECT_EQ(table.Contains(1), c.stuck);
    // What is left comes out in serial order, once.
    calls.clear();
    for (auto& [s, handler] : table.TakeAll()) handler(Result(2));
    std::vector<std::uint16_t> expected;
    for (const auto& [s, _] : model) expected.push_back(s);
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_TRUE(table.TakeAll().empty());
  }
}

}  // namespace
}  // namespace kesh
