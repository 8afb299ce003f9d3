/*
 * Checks how script code moves with the frame: the update functions a driver calls and the
 * routines that wait between frames. Snippets record what they do with mark, which appends to a
 * global trace, and the tests pump frames and compare the joined trace, so that order and timing
 * are both checked. The driver and the routines share one state; the routines belong to the host
 * component and stop with it. Later tests cover errors, resuming by hand, and what is left when a
 * routine, its host or the routines object ends.
 */
#include <gtest/gtest.h>

#include "runtime/core/game_object.h"
#include "runtime/script/script_driver.h"
#include "runtime/script/script_routines.h"
#include "support/lua_cases.h"
#include "support/world_fixture.h"

namespace {

using namespace hestrel;
using namespace hestrel::script;

class Host : public Behaviour {};

class FrameTest : public test::WorldTest {
 protected:
  FrameTest() {
    go = GameObject::Create("Main");
    host = go->AddComponent<Host>();
    driver = go->AddComponent<ScriptDriver>(&state);
    routines = std::make_unique<ScriptRoutines>(state, host);
    Run("trace = {} function mark(s) trace[#trace + 1] = s end");
  }

  std::string Run(const std::string& code) { return test::RunLua(state, code); }
  // The marks so far, joined with spaces.
  std::string Trace() {
    // A failed call gives '?', which cannot be taken for an empty trace.
    auto out = state.CallFunction("table.concat", std::vector<Value>{Value(state.GetTable("trace")), Value(" ")});
    return out && !out->empty() ? out->front().get<std::string>() : "?";
  }

  ScriptState state;
  GameObject* go = nullptr;
  Host* host = nullptr;
  ScriptDriver* driver = nullptr;
  // Held by pointer so that a test can destroy the routines while the state lives on. Otherwise,
  // being declared after state, they are destroyed before it.
  std::unique_ptr<ScriptRoutines> routines;
};

TEST_F(FrameTest, TheDriverRaisesTheBeats) {
  world.time().fixed_delta_time = 0.02;
  frames.set_step(0.05);
  ASSERT_EQ(Run(R"(
    function OnUpdate(dt, udt) mark('u' .. math.floor(dt * 100 + 0.5) .. '/' .. math.floor(udt * 100 + 0.5)) end
    function OnLateUpdate() mark('l') end
    function OnFixedUpdate(fdt) mark('f' .. math.floor(fdt * 100 + 0.5)) end
  )"), "");
  // 0.05 holds two whole fixed steps of 0.02, and they come before the update. The marks are in
  // hundredths, rounded.
  frames.Frame();
  EXPECT_EQ(Trace(), "f2 f2 u5/5 l");
  world.time().time_scale = 0.5;
  Run("trace = {}");
  // Scaled game time is 0.025, which rounds to 3 hundredths, while the unscaled delta stays at 5.
  frames.Frame();
  EXPECT_EQ(Trace(), "f2 u3/5 l");  // half of 0.05 of game time: one fixed step
}

TEST_F(FrameTest, AFailingBeatIsLoggedAndTheFrameGoesOn) {
  ASSERT_EQ(Run("function OnUpdate() error('update broke') end function OnLateUpdate() mark('l') end"), "");
  frames.Frames(2);
  EXPECT_EQ(Trace(), "l l");
  EXPECT_EQ(log.Count(LogLevel::Error, "update broke"), 2);
  EXPECT_EQ(log.Count(LogLevel::Error, "stack traceback"), 2);
}

TEST_F(FrameTest, MissingBeatsAreSkippedAndAClosedStateIsLeftAlone) {
  // Strict globals: reading an undefined global raises. The driver's look-up
  // must not.
  ASSERT_EQ(Run("setmetatable(_G, {__index = function(_, k) error('undefined global ' .. k) end})"), "");
  frames.Frames(2);
  driver->Wire(nullptr);
  frames.Frame();
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(FrameTest, RoutinesWaitOnTheFramePump) {
  world.time().fixed_delta_time = 0.02;
  frames.set_step(0.05);
  struct Case {
    const char* name;
    const char* start;
    std::vector<const char*> per_frame;  // the trace after each frame
  };
  // Each trace is cumulative. With 0.05 a frame, a wait of 0.12 is still open at 0.05 and 0.10 and
  // ends at 0.15, in the third frame. In the end-of-frame case the first frame resumes the routine
  // from YieldFrame, runs the late update and only then lets it mark e.
  const std::vector<Case> cases = {
      {"first step runs at once, then one frame",
       "StartRoutine(function() mark('a') YieldFrame() mark('b') end) mark('started')",
       {"a started b", "a started b"}},
      {"arguments", "StartRoutine(function(x, y) mark(x .. y) end, 'p', 'q')", {"pq"}},
      {"seconds of game time", "StartRoutine(function() WaitForSeconds(0.12) mark('t') end)", {"", "", "t"}},
      // Started between frames: the next frame is the first one.
      {"end of frame comes after the late update",
       "function OnLateUpdate() mark('l') end StartRoutine(function() YieldFrame() WaitForEndOfFrame() mark('e') end)",
       {"l e", "l e l"}},
      {"fixed update", "StartRoutine(function() WaitForFixedUpdate() mark('x') end)", {"x"}},
      {"stop", "r = StartRoutine(function() YieldFrame() mark('no') end) StopRoutine(r)", {"", ""}},
      {"thousands of arguments",
       "local t = {} for i = 1, 5000 do t[i] = i end "
       "StartRoutine(function(...) mark(select('#', ...) .. ':' .. select(5000, ...)) end, unpack(t))",
       {"5000:5000"}},
      {"a routine that ends at once gives nil", "mark(tostring(StartRoutine(function() end)))", {"nil"}},
      {"plain coroutine.yield waits a frame",
       "StartRoutine(function() coroutine.yield() mark('y') end)", {"y"}},
      // Waits inside pcall and xpcall wait, on either interpreter.
      {"pcall waits", "StartRoutine(function() mark(tostring(pcall(WaitForSeconds, 0.12))) end)", {"", "", "true"}},
      {"pcall waits and gives every result",
       "StartRoutine(function() mark(table.concat({select(2, pcall(function(a) YieldFrame() return a, 'r' end, 'q'))}, ',')) end)",
       {"q,r"}},
      {"pcall catches an error after a wait",
       "StartRoutine(function() mark(table.concat({tostring(pcall(function() YieldFrame() error('e', 0) end))}, ',')) end)",
       {"false"}},
      {"xpcall waits, then hands its error to the handler",
       "StartRoutine(function() mark(select(2, xpcall(function() WaitForFixedUpdate() error('e', 0) end, "
       "function(e) return 'h:' .. e end))) end)",
       {"h:e"}},
      {"nested pcall", "StartRoutine(function() pcall(pcall, function() YieldFrame() mark('in') end) mark('out') end)",
       {"in out"}},
      {"pcall with no wait", "StartRoutine(function() mark(select(2, pcall(error, 'x', 0))) end)", {"x"}},
      {"the handle is no coroutine",
       "local r = StartRoutine(function() YieldFrame() end) mark(type(r) .. ':' .. tostring(pcall(coroutine.resume, r)))",
       {"userdata:false"}},
      {"started from a plain coroutine",
       "coroutine.wrap(function() StartRoutine(function() pcall(YieldFrame) mark('c') end) end)()", {"c"}},
      {"started from a routine",
       "StartRoutine(function() StartRoutine(function() pcall(YieldFrame) mark('r') end) end)", {"r"}},
  };
  for (const Case& c : cases) {
    // Clears what the previous case left: its marks, and a late-update function that would go on
    // marking.
    Run("trace = {} function OnLateUpdate() end");
    ASSERT_EQ(Run(c.start), "") << c.name;
    for (size_t i = 0; i < c.per_frame.size(); ++i) {
      frames.Frame();
      EXPECT_EQ(Trace(), c.per_frame[i]) << c.name << ", after frame " << i + 1;
    }
    frames.Frames(5);  // let it finish before the next case
  }
}

TEST_F(FrameTest, RoutineErrorsAndMisuse) {
  ASSERT_EQ(Run("StartRoutine(function() YieldFrame() error('routine broke') end) "
                "StartRoutine(function() YieldFrame() YieldFrame() mark('other') end)"),
            "");
  frames.Frames(3);
  EXPECT_EQ(Trace(), "other") << "one failing routine leaves the others running";
  EXPECT_EQ(log.Count(LogLevel::Error, "routine broke"), 1);
  EXPECT_EQ(log.Count(LogLevel::Error, "stack traceback"), 1);
  EXPECT_NE(Run("WaitForSeconds(1)").find("WaitForSeconds called outside a routine"), std::string::npos);
  // A plain coroutine is able to yield, so the wait has to check for a routine and not just for a
  // coroutine.
  EXPECT_NE(Run("coroutine.wrap(function() YieldFrame() end)()").find("YieldFrame called outside a routine"),
            std::string::npos);
  EXPECT_NE(Run("StartRoutine(3)").find("bad argument #1 to 'StartRoutine'"), std::string::npos);
}

TEST_F(FrameTest, ARoutineResumedOrFinishedByHandIsNotResumedAgain) {
  // coroutine.running gives the script the thread behind its routine, and resuming it by hand goes
  // past the YieldFrame the pump is waiting on. From then on the pump leaves the routine alone: b
  // does not come in later frames, and no error is logged for a thread that has finished.
  const test::LuaCase cases[] = {
      {"resumed by hand", "StartRoutine(function() me = coroutine.running() YieldFrame() mark('a') YieldFrame() mark('b') end) "
                          "coroutine.resume(me)"},
      {"finished by hand", "StartRoutine(function() me = coroutine.running() YieldFrame() mark('a') end) "
                           "coroutine.resume(me)"},
      {"resumed by hand inside pcall",
       "StartRoutine(function() pcall(function() me = coroutine.running() YieldFrame() mark('a') YieldFrame() mark('b') end) end) "
       "coroutine.resume(me)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Run("trace = {}");
    ASSERT_EQ(Run(c.code), "");
    EXPECT_EQ(Trace(), "a");
    frames.Frames(3);
    EXPECT_EQ(Trace(), "a");
  }
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(FrameTest, PcallOutsideARoutineIsTheInterpretersOwn) {
  EXPECT_EQ(Run("assert(select(2, pcall(error, 'x', 0)) == 'x') "
                "local ok, e = xpcall(function() error('y', 0) end, function(e) return e .. '!' end) assert(e == 'y!')"),
            "");
  // co() returns true and 1; the comparison keeps the first.
  EXPECT_EQ(Run("local co = coroutine.wrap(function() return pcall(function() return 1 end) end) assert(co() == true)"), "");
}

TEST_F(FrameTest, RoutinesEndWithTheirHost) {
  ASSERT_EQ(Run("StartRoutine(function() while true do YieldFrame() mark('tick') end end)"), "");
  frames.Frame();
  EXPECT_EQ(Trace(), "tick");
  go->SetActive(false);
  frames.Frames(2);
  EXPECT_EQ(Trace(), "tick") << "deactivating the host's object stops its routines";
  go->SetActive(true);
  EXPECT_EQ(Run("mark(tostring(StartRoutine(function() YieldFrame() mark('again') end) ~= nil))"), "");
  // Removes just the component: go and its driver stay, so frames still run, but the routine
  // started above never gets to mark 'again'.
  DestroyImmediate(host);
  frames.Frames(2);
  EXPECT_EQ(Trace(), "tick true") << "a destroyed host runs no routine";
  // A start on a destroyed host gives nil and logs an error without running the body; nothing is
  // raised in the script.
  EXPECT_EQ(Run("mark(tostring(StartRoutine(function() mark('never') end)))"), "");
  EXPECT_EQ(Trace(), "tick true nil");
  EXPECT_TRUE(log.HasError("the routine host is gone"));
}

TEST_F(FrameTest, GlobalsKeptPastTheirOwnerFailCleanly) {
  // The local keeps the native function reachable after the global is removed along with its
  // owner. Calling it then has to raise a Lua error and not use the destroyed object.
  ASSERT_EQ(Run("local start = StartRoutine function later() return start(function() end) end"), "");
  routines.reset();
  EXPECT_EQ(Run("assert(StartRoutine == nil)"), "");
  EXPECT_NE(Run("later()").find("the routines are closed"), std::string::npos);
}

TEST_F(FrameTest, FinishedRoutinesLeaveNoReferences) {
  frames.Frame();
  // Taken after a frame, so whatever that frame registers is part of the baseline.
  int baseline = state.RegistryRefCount();
  ASSERT_EQ(Run("for i = 1, 5 do StartRoutine(function() YieldFrame() WaitForSeconds(0.05) end) end "
                "r = StartRoutine(function() while true do YieldFrame() end end)"),
            "");
  // Five short routines and one endless one, with one reference each.
  EXPECT_EQ(state.RegistryRefCount(), baseline + 6);
  frames.Frames(5);
  ASSERT_EQ(Run("StopRoutine(r)"), "");
  // The count is back to the baseline although the global r still holds the handle: the reference
  // goes when the routine ends, not when the handle is collected.
  EXPECT_EQ(state.RegistryRefCount(), baseline);
}

TEST_F(FrameTest, NativeCodeRunsAWrappedScriptRoutine) {
  ASSERT_EQ(Run("function Blink() mark('on') YieldFrame() mark('off') end"), "");
  Host* other = go->AddComponent<Host>();
  // Wrap turns the script function into a routine that native code can start on another component,
  // here one the routines object was not built with. Blink runs to its first wait inside
  // StartRoutine, so 'on' is marked before any frame.
  other->StartRoutine(routines->Wrap(state.GetFunction("Blink")), "blink");
  EXPECT_EQ(Trace(), "on");
  frames.Frame();
  EXPECT_EQ(Trace(), "on off");
}

}  // namespace
