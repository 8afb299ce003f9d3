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
  {
    ScriptState state;
    state.DoString("function F() end");
    f = state.GetFunction("F");
  }
  std::thread([f = std::move(f)]() mutable { f = {}; }).join();
}

}  // namespace
