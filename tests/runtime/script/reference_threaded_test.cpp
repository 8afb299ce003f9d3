#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "runtime/script/convert.h"
#include "runtime/script/script_state.h"

namespace {

using namespace hestrel::script;

TEST(ReferenceThreadedTest, ReferencesDroppedOnOtherThreadsAreReleasedOnTheMainThread) {
  ScriptState state;
  int baseline = state.RegistryRefCount();
  state.DoString("function F() end T = {}");
  std::vector<ScriptFunction> fns;
  std::vector<ScriptTable> tables;
  for (int i = 0; i < 8; ++i) {
    fns.push_back(state.GetFunction("F"));
    tables.push_back(state.GetTable("T"));
  }
  EXPECT_EQ(state.RegistryRefCount(), baseline + 16);
  std::vector<std::thread> workers;
  for (int i = 0; i < 8; ++i) {
    workers.emplace_back([f = std::move(fns[i]), t = std::move(tables[i])]() mutable {
      f = {};  // dropped here, off the main thread
      t = {};
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(state.RegistryRefCount(), baseline + 16) << "nothing is freed off the main thread";
  state.ReleasePending();
  EXPECT_EQ(state.RegistryRefCount(), baseline);
}

TEST(ReferenceThreadedTest, ADropAfterTheStateClosedIsHarmless) {
  ScriptFunction f;
  ScriptTable t;
  {
    ScriptState state;
    state.DoString("function F() end T = {}");
    f = state.GetFunction("F");
    t = state.GetTable("T");
    ASSERT_TRUE(f.IsAlive());
  }
  // Dead with their state: a call is refused, never run on a closed state.
  EXPECT_FALSE(f.IsAlive());
  EXPECT_FALSE(t.IsAlive());
  EXPECT_EQ(f.state(), nullptr);
  EXPECT_THROW(f.Call(), ScriptError);
  EXPECT_FALSE(t.GetFunction("x").IsAlive());

  // The late drops, off the main thread, leave a state opened since alone,
  // even one the allocator put where the old one was.
  ScriptState next;
  next.DoString("function G() return 7 end");
  ScriptFunction g = next.GetFunction("G");
  const int held = next.RegistryRefCount();
  std::thread([f = std::move(f), t = std::move(t)]() mutable {
    f = {};
    t = {};
  }).join();
  next.ReleasePending();
  EXPECT_EQ(next.RegistryRefCount(), held);
  EXPECT_EQ(g.CallAs<int>(), 7);
}

}  // namespace
