/*
 * Calls one Lua function through four entry points from a second thread, then once from the main
 * thread, and compares results, log and the script's own counter.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "runtime/script/convert.h"
#include "runtime/script/script_state.h"
#include "support/log_capture.h"

namespace {

using namespace hestrel;
using namespace hestrel::script;

// The interpreter belongs to the main thread: a call from another one is
// refused, logged and never run.
TEST(CallThreadedTest, CallsOffTheMainThreadAreRefusedAndLogged) {
  test::LogCapture log;
  ScriptState state;
  state.DoString("calls = 0 function F() calls = calls + 1 return 7 end");
  ScriptFunction f = state.GetFunction("F");
  // The starting values are the opposite of what a refusal gives, so a result the thread never
  // wrote fails the test.
  int as = -1;
  bool collected = true, called = true;
  // join() completes before the captured variables are read, so the threads never touch them at
  // the same time.
  std::thread([&] {
    f.Call();
    as = f.CallAs<int>();
    collected = f.CallCollect().has_value();
    called = state.CallFunction("F", {}).has_value();
  }).join();
  // A refused CallAs<int> gives 0, not the 7 that F returns.
  EXPECT_EQ(as, 0);
  EXPECT_FALSE(collected);
  EXPECT_FALSE(called);
  EXPECT_EQ(log.Count(LogLevel::Error, "script call refused off the main thread"), 4);
  EXPECT_EQ(f.CallAs<int>(), 7);
  EXPECT_NO_THROW(state.DoString("assert(calls == 1, calls)")) << "only the main thread's call ran";
}

}  // namespace
