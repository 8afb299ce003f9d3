/*
 * Runs small Lua snippets against the engine's script bindings and checks what they see or change
 * in the native world. The fixture registers the bindings and binds them to a fresh script state
 * for each test; a snippet then passes by raising no error, or by raising one that contains the
 * expected text. Snippets in one test share that state, so later ones may lean on globals set by
 * earlier ones. Where an effect appears later, as with deferred destruction or a new time scale,
 * the test pumps frames in between.
 */
#include <gtest/gtest.h>

#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/script/engine_bindings.h"
#include "runtime/script/script_state.h"
#include "support/lua_cases.h"
#include "support/world_fixture.h"

namespace {

using namespace hestrel;
using namespace hestrel::script;

using test::LuaCase;

class EngineBindingsTest : public test::WorldTest {
 protected:
  EngineBindingsTest() {
    RegisterEngineBindings(registry);
    state.Bind(registry);
  }
  // Main alone is the default because some lists build up globals case by case; lists whose cases
  // can be repeated name more modes.
  void RunCases(const std::vector<LuaCase>& cases, std::initializer_list<test::LuaMode> modes = {test::LuaMode::Main}) {
    test::RunLuaCases(state, cases, modes);
  }
  std::string Run(const std::string& code) { return test::RunLua(state, code); }
  TypeRegistry registry;
  ScriptState state;
};

TEST_F(EngineBindingsTest, SceneObjectsAndTransforms) {
  // The cases share go and child and depend on their order. The positions add up: go at (1, 2, 3)
  // carries its child to y = 2, a local x of 1 then puts the child at world x = 1 + 1 = 2, and
  // translating go by up raises its y from 2 to 3.
  const std::vector<LuaCase> cases = {
      {"create", "go = Engine.GameObject('Root') assert(go.name == 'Root' and go.activeSelf)"},
      {"default name", "assert(Engine.GameObject.New().name == 'New Game Object')"},
      {"transform identity", "assert(go.transform == go.transform and go.transform.gameObject == go)"},
      {"find", "assert(Engine.GameObject.Find('Root') == go)"},
      {"find misses", "assert(Engine.GameObject.Find('Nope') == nil)"},
      {"children", "child = Engine.GameObject('Child') child.transform:SetParent(go.transform) "
                   "assert(go.transform.childCount == 1 and go.transform:GetChild(0) == child.transform)"},
      {"find by path", "assert(go.transform:Find('Child') == child.transform)"},
      {"position from a vector", "go.transform.position = Engine.Vector3(1, 2, 3) "
                                 "assert(child.transform.position.y == 2)"},
      {"position from a table", "child.transform.localPosition = {x = 1} assert(child.transform.position.x == 2)"},
      {"translate", "go.transform:Translate(Engine.Vector3.up) assert(go.transform.position.y == 3)"},
      {"euler angles", "go.transform.localEulerAngles = Engine.Vector3(0, 90, 0) "
                       "assert(math.abs(go.transform.localEulerAngles.y - 90) < 1e-3)"},
      {"deactivate", "go:SetActive(false) assert(not go.activeSelf and not child.activeInHierarchy) go:SetActive(true)"},
      {"tag", "go.tag = 'Player' assert(go:CompareTag('Player') and Engine.GameObject.FindWithTag('Player') == go)"},
      {"component by type name is its own class", "local t = go:GetComponent('Transform') assert(t.childCount == 1)"},
      {"missing component", "assert(go:GetComponent('Nothing') == nil)"},
      {"tostring", "assert(tostring(go) == 'Root (Engine.GameObject)')"},
      {"instantiate", "local copy = Engine.Object.Instantiate(go) assert(copy.name == 'Root(Clone)' and copy ~= go "
                      "and copy.transform.childCount == 1)"},
      {"wrong receiver", "go.transform.SetParent(go, nil)", "bad self to 'Engine.Transform.SetParent'"},
  };
  RunCases(cases);
}

TEST_F(EngineBindingsTest, DestroyedObjectsFromScripts) {
  // t is read while go is still alive, since a destroyed object refuses its properties. It gives
  // the later cases a second handle, to a component that dies with its object.
  ASSERT_EQ(Run("go = Engine.GameObject('Gone') t = go.transform Engine.Object.Destroy(go)"), "");
  EXPECT_EQ(Run("assert(go.name == 'Gone')"), "") << "destroy waits for the end of the frame";
  frames.Frame();
  // The handles stay usable as Lua values but answer as destroyed. An error names the class that
  // declares the member and then the object's own class, so name read through a transform reports
  // Engine.Object.name on an Engine.Transform.
  const std::vector<LuaCase> cases = {
      {"answers destroyed", "assert(tostring(go) == 'destroyed (Engine.GameObject)')"},
      {"its transform too", "assert(tostring(t) == 'destroyed (Engine.Transform)')"},
      {"member call names class and member", "go:SetActive(true)",
       "attempt to use 'Engine.GameObject.SetActive' on a destroyed Engine.GameObject"},
      {"inherited property", "local n = t.name", "attempt to use 'Engine.Object.name' on a destroyed Engine.Transform"},
      {"value-typed property", "local p = t.position",
       "attempt to use 'Engine.Transform.position' on a destroyed Engine.Transform"},
      {"find no longer sees it", "assert(Engine.GameObject.Find('Gone') == nil)"},
      {"destroy again is harmless", "Engine.Object.Destroy(go)"},
      {"immediate", "local g = Engine.GameObject('Now') Engine.Object.DestroyImmediate(g) "
                    "assert(tostring(g) == 'destroyed (Engine.GameObject)')"},
  };
  RunCases(cases);
}

TEST_F(EngineBindingsTest, TimeApplicationAndLog) {
  frames.set_step(0.25);
  frames.Frame();
  const std::vector<LuaCase> cases = {
      {"delta", "assert(Engine.Time.deltaTime == 0.25 and Engine.Time.frameCount == 1)"},
      {"time scale", "Engine.Time.timeScale = 0.5 assert(Engine.Time.timeScale == 0.5)"},
      {"negative scale clamps", "Engine.Time.timeScale = -1 assert(Engine.Time.timeScale == 0) Engine.Time.timeScale = 0.5"},
      {"read-only time", "Engine.Time.deltaTime = 1", "'Engine.Time.deltaTime' is read-only"},
      {"log", "Engine.Debug.Log('hello') Engine.Debug.LogWarning('careful') Engine.Debug.LogError(42)"},
      {"quit", "Engine.Application.Quit()"},
  };
  RunCases(cases);
  // The negative-scale case sets timeScale back to 0.5 after the clamp to 0, so this frame's delta
  // is 0.25 * 0.5 = 0.125.
  frames.Frame();
  EXPECT_EQ(world.time().delta_time, 0.125);
  EXPECT_TRUE(world.quit_requested());
  EXPECT_EQ(log.Count(LogLevel::Info, "hello"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "careful"), 1);
  EXPECT_EQ(log.Count(LogLevel::Error, "42"), 1);
}

// Reads the clock natively and through the script in every fixed step and
// update: the two must agree.
struct ClockReader : Behaviour {
  // Must be set before the first frame, since Read uses it without a check.
  ScriptState* state = nullptr;
  std::vector<std::pair<double, double>> reads;
  // A failed or empty script read is stored as -1, so it shows up as a mismatch with the native
  // time and not as a gap in the list.
  void Read() {
    auto out = state->CallFunction("ReadTime", {});
    reads.emplace_back(Time::time(), out && !out->empty() ? out->front().get<double>() : -1);
  }
  void FixedUpdate() override { Read(); }
  void Update() override { Read(); }
};

TEST_F(EngineBindingsTest, ScriptsAndNativeCodeReadOneClock) {
  world.time().fixed_delta_time = 0.02;
  frames.set_step(0.05);
  ASSERT_EQ(Run("function ReadTime() return Engine.Time.time end"), "");
  auto* reader = GameObject::Create("clock")->AddComponent<ClockReader>();
  reader->state = &state;
  frames.Frames(3);
  // Three frames give three updates, so more than three reads proves that fixed steps were read
  // too: 0.05 of game time has room for two steps of 0.02.
  ASSERT_GT(reader->reads.size(), 3u);
  for (auto [native, script] : reader->reads) EXPECT_EQ(native, script);
  // Values out of range do not get through: after 0, fixedDeltaTime is still about the 0.02 set
  // above, and after -1 the maximum is still above 0.3.
  const std::vector<LuaCase> cases = {
      {"setters keep the runtime's rules", "Engine.Time.maximumDeltaTime = -1 Engine.Time.fixedDeltaTime = 0 "
                                           "assert(Engine.Time.fixedDeltaTime > 0.0199 and Engine.Time.maximumDeltaTime > 0.3)"},
      {"target frame rate", "Engine.Application.targetFrameRate = 30 assert(Engine.Application.targetFrameRate == 30)"},
  };
  RunCases(cases, {test::LuaMode::Main, test::LuaMode::Coroutine});
  EXPECT_EQ(world.time().target_frame_rate, 30);
}

TEST_F(EngineBindingsTest, MathValueTypes) {
  // No case relies on another's globals, which lets the list run in several modes. Left-out parts
  // have defaults: z is 0 with two components and alpha is 1 with three. A rect from 0 with width
  // 10 holds x = 9 but not x = 10, so its far edge is outside.
  const std::vector<LuaCase> cases = {
      {"vector3", "local v = Engine.Vector3(3, 4, 0) assert(v.magnitude == 5 and math.abs(v.normalized.x - 0.6) < 1e-6)"},
      {"two components", "assert(Engine.Vector3(1, 2).z == 0)"},
      {"statics are fresh copies", "local u = Engine.Vector3.up u.y = 5 assert(Engine.Vector3.up.y == 1)"},
      {"cross", "local c = Engine.Vector3.Cross(Engine.Vector3.right, Engine.Vector3.up) assert(c == Engine.Vector3.forward)"},
      {"tables fit vector parameters", "assert(Engine.Vector3.Dot({x = 1, y = 2, z = 3}, {x = 1, y = 1, z = 1}) == 6)"},
      {"vector2", "assert(Engine.Vector2(3, 4).magnitude == 5)"},
      {"color", "local c = Engine.Color(1, 0.5, 0) assert(c.a == 1 and c.g == 0.5 and Engine.Color.white.b == 1)"},
      {"rect", "local r = Engine.Rect(0, 0, 10, 5) assert(r:Contains(Engine.Vector2(9, 4)) and not r:Contains({x = 10, y = 0}))"},
      {"rect size", "assert(Engine.Rect(1, 2, 3, 4).size.y == 4)"},
      {"quaternion euler overloads", "local q = Engine.Quaternion.Euler(0, 90, 0) local p = Engine.Quaternion.Euler(Engine.Vector3(0, 90, 0)) "
                                     "assert(q == p and math.abs(q.eulerAngles.y - 90) < 1e-3)"},
      {"wrong kind", "Engine.Vector3.Dot(1, 2)", "bad argument #1 to 'Engine.Vector3.Dot' (Engine.Vector3 expected, got number)"},
  };
  RunCases(cases, test::kEveryLuaMode);
}

}  // namespace
