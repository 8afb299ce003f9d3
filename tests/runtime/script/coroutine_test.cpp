// Every kind of native result, read from the main chunk, from a plain
// coroutine and from a routine: a coroutine has a stack of its own, and the
// bridge must push onto the stack of the thread that called.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/script/engine_bindings.h"
#include "runtime/script/script_routines.h"
#include "runtime/script/script_state.h"
#include "support/lua_cases.h"
#include "support/world_fixture.h"

namespace {

using namespace hestrel;
using namespace hestrel::script;

// A plain native class, shared with scripts.
struct Crate {
  int size = 0;
};

// Hands back each result kind; keeps what scripts give it.
struct Shelf {
  // Both members hold on to Lua values between calls, so the 'function and table' case can give f
  // and t to Keep and get the very same ones back: it compares them with ==, which for functions
  // and tables means identity.
  ScriptFunction fn;
  ScriptTable table;
};

class Host : public Behaviour {};

// Types are registered first, then bound to the state, and the routines are built last, on that
// state and a host component. Members are destroyed in reverse order, so the routines go before
// the state and the state before the registry it was bound to.
class CoroutineResultTest : public test::WorldTest {
 protected:
  CoroutineResultTest() {
    RegisterEngineBindings(registry);
    registry.Class<Crate>("Test.Crate").Field("size", &Crate::size);
    // Crate is registered with no constructor, so scripts obtain crates through Shelf. Sizes is
    // out of order so that a sorted or reversed array would show, and Bytes passes its length, 3,
    // because a string built from the literal alone would stop at the zero and hold one byte.
    registry.Class<Shelf>("Test.Shelf")
        .Ctor<>()
        .StaticMethod("Crate", [](int size) { return std::make_shared<Crate>(Crate{size}); })
        .StaticMethod("Sizes", [] { return std::vector<int>{3, 1, 2}; })
        .StaticMethod("Crates", [] { return std::vector<std::shared_ptr<Crate>>{std::make_shared<Crate>(Crate{4})}; })
        .StaticMethod("Bytes", [] { return ScriptBytes(std::string("a\0b", 3)); })
        .Method("Keep", [](Shelf& s, ScriptFunction f, ScriptTable t) {
          s.fn = std::move(f);
          s.table = std::move(t);
        })
        .Method("Fn", [](const Shelf& s) { return s.fn; })
        .Method("Table", [](const Shelf& s) { return s.table; });
    state.Bind(registry);
    go = GameObject::Create("Main");
    host = go->AddComponent<Host>();
    routines = std::make_unique<ScriptRoutines>(state, host);
  }

  TypeRegistry registry;
  ScriptState state;
  GameObject* go = nullptr;
  Host* host = nullptr;
  std::unique_ptr<ScriptRoutines> routines;
};

// Each body may run any number of times, in any of the three places.
const std::vector<test::LuaCase> kResultCases = {
    {"engine object property", "local g = Engine.GameObject('x') assert(g.transform.gameObject == g)"},
    {"engine object by name", "local g = Engine.GameObject('x') assert(g:GetComponent('Transform') == g.transform)"},
    {"constructor", "local g = Engine.GameObject('made') assert(g.name == 'made')"},
    {"value type", "local v = Engine.Vector3(1, 2, 3) assert(v.y == 2 and v.magnitude > 3)"},
    {"value type property", "local g = Engine.GameObject('x') g.transform.position = {x = 5} "
                            "assert(g.transform.position.x == 5)"},
    {"method on a result", "local g = Engine.GameObject('x') g.transform:Translate(Engine.Vector3(0, 1, 0)) "
                           "assert(g.transform.position.y == 1)"},
    {"native object", "assert(Test.Shelf.Crate(7).size == 7)"},
    {"array", "local s = Test.Shelf.Sizes() assert(#s == 3 and s[1] == 3 and s[3] == 2)"},
    {"array of objects", "assert(Test.Shelf.Crates()[1].size == 4)"},
    {"byte array", "local b = Test.Shelf.Bytes() assert(#b == 3 and b:byte(2) == 0)"},
    {"function and table", "local s = Test.Shelf() local f = function() return 9 end local t = {k = 1} "
                           "s:Keep(f, t) assert(s:Fn() == f and s:Fn()() == 9 and s:Table() == t)"},
    {"error position", "Engine.Vector3.Dot(1, 2)", "case:1: bad argument #1 to 'Engine.Vector3.Dot'"},
};

TEST_F(CoroutineResultTest, EveryResultKindFromTheMainChunkAndACoroutine) {
  test::RunLuaCases(state, kResultCases, test::kEveryLuaMode);
}

// RunInRoutine compiles a body under the chunk name 'case', which gives the expected 'case:1:'
// prefix, and calls it through pcall so that an error becomes an entry in failures instead of
// ending the routine.
TEST_F(CoroutineResultTest, EveryResultKindFromARoutine) {
  // Each body runs in the routine's first step and again after a frame.
  ASSERT_EQ(test::RunLua(state, R"(
    failures = {}
    function RunInRoutine(name, code)
      local body = assert(loadstring(code, '=case'))
      StartRoutine(function()
        for step = 1, 2 do
          local ok, err = pcall(body)
          failures[#failures + 1] = name .. ' step ' .. step .. ': ' .. (ok and 'ok' or tostring(err))
          YieldFrame()
        end
      end)
    end
  )"), "");
  lua_State* L = state.lua();
  for (const test::LuaCase& c : kResultCases) {
    int depth = lua_gettop(L);
    auto ran = state.CallFunction("RunInRoutine", std::vector<Value>{Value(std::string(c.name)), Value(std::string(c.code))});
    ASSERT_TRUE(ran.has_value());
    // Step 1 has already run inside the call above, up to its YieldFrame. The first frame runs
    // step 2 and the second lets the loop finish.
    frames.Frames(2);
    auto got = state.CallFunction("table.concat", std::vector<Value>{Value(state.GetTable("failures")), Value("|")});
    ASSERT_TRUE(got && !got->empty());
    // A case with no error text must succeed in both steps, so 'constructor' gives 'constructor
    // step 1: ok|constructor step 2: ok'. Other cases are searched for their text, since the step
    // label stands in front of it.
    std::string want = *c.error == 0 ? std::string(c.name) + " step 1: ok|" + c.name + " step 2: ok" : "";
    if (*c.error == 0) EXPECT_EQ(got->front().get<std::string>(), want) << c.name;
    else EXPECT_NE(got->front().get<std::string>().find(c.error), std::string::npos) << c.name;
    EXPECT_EQ(lua_gettop(L), depth) << c.name << ": the main stack must not change";
    // RunInRoutine looks failures up as a global at each append, so a new table is enough to start
    // the next case empty.
    ASSERT_EQ(test::RunLua(state, "failures = {}"), "");
  }
}

TEST_F(CoroutineResultTest, ALongRoutineLeavesTheMainStackAlone) {
  lua_State* L = state.lua();
  int depth = lua_gettop(L);
  ASSERT_EQ(test::RunLua(state, R"(
    local g = Engine.GameObject('walker')
    reads = 0
    StartRoutine(function()
      for i = 1, 200 do
        g.transform:Translate(Engine.Vector3(1, 0, 0))
        reads = reads + (g.transform.gameObject == g and 1 or 0)
        YieldFrame()
      end
    end)
  )"), "");
  // The body runs for i = 1 at once and for i = n + 1 in frame n, so frame 199 makes the last move
  // and frame 200 ends the loop; 201 leaves one to spare. Each pass moves by 1 along x, hence the
  // 200 below.
  frames.Frames(201);
  EXPECT_EQ(lua_gettop(L), depth);
  EXPECT_EQ(test::RunLua(state, "assert(reads == 200, reads) "
                                "assert(Engine.GameObject.Find('walker').transform.position.x == 200)"), "");
}

// StartRoutineOn(owner, fn, ...): the routine also ends with its owner, a
// game object or a component, destroyed or deactivated.
TEST_F(CoroutineResultTest, ARoutineEndsWithTheOwnerAScriptGaveIt) {
  struct Case {
    const char* name;
    const char* owner;  // an expression over `panel`
    const char* end;    // what ends the owner
  };
  // In the last case panel itself stays switched on and is inactive through its parent, so the
  // routine has to follow the owner's state in the hierarchy.
  const Case cases[] = {
      {"game object destroyed", "panel", "Engine.Object.DestroyImmediate(panel)"},
      {"game object deactivated", "panel", "panel:SetActive(false)"},
      {"component destroyed with its object", "panel.transform", "Engine.Object.DestroyImmediate(panel)"},
      {"component's object deactivated", "panel.transform", "panel:SetActive(false)"},
      {"parent deactivated", "panel", "parent:SetActive(false)"},
  };
  for (const char* where : {"main", "coroutine", "routine"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " from " + where);
      // start is local to its chunk, so the text that calls it is appended to the same chunk.
      // ticks, parent, panel and r are globals because later chunks read them, and the trailing 1
      // reaches the routine as step.
      const std::string start = std::string("ticks = 0 parent = Engine.GameObject('parent') panel = Engine.GameObject('panel') "
                                            "panel.transform:SetParent(parent.transform) "
                                            "local function start() r = StartRoutineOn(") +
                                c.owner + ", function(step) while true do ticks = ticks + step YieldFrame() end end, 1) end ";
      const std::string run = std::string(where) == "main"        ? "start()"
                              : std::string(where) == "coroutine" ? "coroutine.wrap(start)()"
                                                                  : "StartRoutine(start)";
      ASSERT_EQ(test::RunLua(state, start + run), "");
      // ticks is 1 after the first step, which runs at once, then 2 and 3 after these frames,
      // wherever the routine was started. Were it still alive after its owner's end, the next two
      // frames would bring it to 5.
      frames.Frames(2);
      ASSERT_EQ(test::RunLua(state, "assert(ticks == 3, ticks) assert(type(r) == 'userdata')"), "");
      ASSERT_EQ(test::RunLua(state, c.end), "");
      frames.Frames(2);
      EXPECT_EQ(test::RunLua(state, "assert(ticks == 3, ticks)"), "") << "the owner's end stops the routine";
      // Stopping a routine that has already ended must raise no error.
      EXPECT_EQ(test::RunLua(state, "StopRoutine(r) Engine.Object.DestroyImmediate(parent)"), "");
    }
  }
  EXPECT_EQ(test::RunLua(state, "local g = Engine.GameObject('off') g:SetActive(false) "
                                "assert(StartRoutineOn(g, function() error('ran') end) == nil)"),
            "");
  // A value that is no object is a mistake in the call and raises an argument error, unlike an
  // inactive or destroyed owner, which gives nil.
  EXPECT_NE(test::RunLua(state, "StartRoutineOn(3, function() end)").find("bad argument #1 to 'StartRoutineOn'"),
            std::string::npos);
  ASSERT_EQ(test::RunLua(state, "local g = Engine.GameObject('gone') Engine.Object.DestroyImmediate(g) "
                                "assert(StartRoutineOn(g, function() error('ran') end) == nil)"),
            "");
  // The host still ends every routine, owned or not.
  ASSERT_EQ(test::RunLua(state, "ticks = 0 panel = Engine.GameObject('panel') "
                                "StartRoutineOn(panel, function() while true do ticks = ticks + 1 YieldFrame() end end)"),
            "");
  // panel stays active, so the stop can come only from the host, whose object is go. ticks keeps
  // the 1 from the first step.
  go->SetActive(false);
  frames.Frames(2);
  EXPECT_EQ(test::RunLua(state, "assert(ticks == 1, ticks)"), "");
}

}  // namespace
