// The bridge against hand-written lua_CFunctions doing the same work, in the
// same state and the same run. Each benchmark alternates the two loops and
// reports raw_ns, bridge_ns (per call) and their ratio.
//
// Two pairs measure the bridge against itself, the baseline in raw_ns:
// BM_ValuePropertyGetter reads a value-typed property against an int one
// (goal: ratio at most 2); BM_ValuePropertyAndField also reads a field of the
// copy it got, two bridge reads against one. BM_GetComponentByName finds the ninth of nine
// components by name against a bound call finding it by type in C++ (goal:
// ratio at most 2 for a hit).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/transform.h"
#include "runtime/core/world.h"
#include "runtime/script/convert.h"
#include "runtime/script/engine_bindings.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/script_state.h"
#include "runtime/script/type_registry.h"

namespace {

using namespace hestrel::script;
using Clock = std::chrono::steady_clock;

// Calls in one pass of a loop. The C++ loops use it directly, the Lua loops receive it as N, and
// RunPair divides by it, so all three must agree for the per-call figures to hold.
constexpr int kCalls = 20000;

struct BenchObj {
  int value = 0;
  hestrel::Vector3 pos{1, 2, 3};
  int Add(int d) { return value += d; }
  int Value() const { return value; }
  hestrel::Vector3 Pos() const { return pos; }
};

// Nine components in all with the transform: the one looked up comes last.
template <int N>
struct Part : hestrel::Behaviour {
  // The names the scripts look up are spelled to fit this: Part<8> answers "Part8", while "Part9"
  // matches nothing, since the fixture adds only Part<1> to Part<8>.
  std::string TypeName() const override { return "Part" + std::to_string(N); }
};

// Both sides call this same function, so the difference between them lies in how arguments and
// results cross between Lua and C++.
int NativeAdd(int a, int b) { return a + b; }

// ---- the hand-written side -------------------------------------------------

int RawAdd(lua_State* L) {
  int a = static_cast<int>(luaL_checkinteger(L, 1));
  int b = static_cast<int>(luaL_checkinteger(L, 2));
  lua_pushinteger(L, NativeAdd(a, b));
  return 1;
}

int RawObjAdd(lua_State* L) {
  // The userdata holds a pointer to the object, not the object itself, hence the extra
  // dereference. A value with another metatable raises a Lua error here.
  auto* o = *static_cast<BenchObj**>(luaL_checkudata(L, 1, "RawObj"));
  int d = static_cast<int>(luaL_checkinteger(L, 2));
  lua_pushinteger(L, o->Add(d));
  return 1;
}

// Serves as the __index of "RawProp", so each read of o.value arrives here with the userdata at 1
// and the key at 2. An unknown key raises a Lua error, and luaL_error doesn't return.
int RawPropIndex(lua_State* L) {
  auto* o = *static_cast<BenchObj**>(luaL_checkudata(L, 1, "RawProp"));
  const char* key = luaL_checkstring(L, 2);
  if (std::strcmp(key, "value") == 0) {
    lua_pushinteger(L, o->Value());
    return 1;
  }
  return luaL_error(L, "no member %s", key);
}

// Leaves one new userdata on the stack for the caller to store. The metatable named mt must
// already be registered, and o must outlive its use from Lua, because only the pointer is kept.
void PushRaw(lua_State* L, BenchObj* o, const char* mt) {
  *static_cast<BenchObj**>(lua_newuserdata(L, sizeof(BenchObj*))) = o;
  luaL_getmetatable(L, mt);
  lua_setmetatable(L, -2);
}

// Members are destroyed in reverse order, so script_fn goes before the state it came from, and the
// state before the registry and the world.
struct Fixture {
  hestrel::World world;
  TypeRegistry registry;
  ScriptState state;
  BenchObj raw_obj, bridge_obj;
  ScriptFunction script_fn;
  int raw_fn_ref = LUA_NOREF;

  Fixture() {
    // The direct form (member known at compile time) and the plain form
    // (member pointer kept at run time) of the same members.
    RegisterEngineBindings(registry);
    registry.Class<BenchObj>("Bench.Obj")
        .Method<&BenchObj::Add>("Add")
        .Method("AddByPointer", &BenchObj::Add)
        .Property("value", &BenchObj::Value)
        .Property("pos", &BenchObj::Pos);
    registry.Static("Bench.Scene").StaticMethod("Last", [](const hestrel::GameObject& g) -> hestrel::Component* {
      return g.GetComponent<Part<8>>();
    });
    registry.Static("Bench.Math").StaticMethod<&NativeAdd>("Add").StaticMethod("AddByPointer", &NativeAdd);
    state.Bind(registry);
    lua_State* L = state.lua();

    luaL_newmetatable(L, "RawObj");
    // Here __index is a table, so Lua finds "Add" without a C call, whereas "RawProp" below has a
    // function there. Each lua_setfield pops the value it stores: first the function, then this
    // table, leaving the metatable for the final pop.
    lua_newtable(L);
    lua_pushcfunction(L, RawObjAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    luaL_newmetatable(L, "RawProp");
    lua_pushcfunction(L, RawPropIndex);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    // Nested two deep so that RawBench.Math.Add takes the same chain of lookups in the script as
    // Bench.Math.Add.
    state.DoString("RawBench = {Math = {}}");
    lua_getglobal(L, "RawBench");
    lua_getfield(L, -1, "Math");
    lua_pushcfunction(L, RawAdd);
    lua_setfield(L, -2, "Add");
    lua_pop(L, 2);

    PushRaw(L, &raw_obj, "RawObj");
    lua_setglobal(L, "raw_obj");
    // The same object under a second metatable: raw_prop.value reads what raw_obj:Add has
    // accumulated.
    PushRaw(L, &raw_obj, "RawProp");
    lua_setglobal(L, "raw_prop");
    Convert<BenchObj*>::Push(L, &bridge_obj);
    lua_setglobal(L, "obj");

    hestrel::Log::SetEcho(false);
    hestrel::GameObject* go = hestrel::GameObject::Create("parts");
    go->AddComponent<Part<1>>();
    go->AddComponent<Part<2>>();
    go->AddComponent<Part<3>>();
    go->AddComponent<Part<4>>();
    go->AddComponent<Part<5>>();
    go->AddComponent<Part<6>>();
    go->AddComponent<Part<7>>();
    go->AddComponent<Part<8>>();
    Convert<hestrel::GameObject*>::Push(L, go);
    lua_setglobal(L, "parts");

    state.DoString("function target(x) return x end");
    // N must be set before the next chunk loads: its "local N = N" copies the global once, and the
    // loop functions then read it as an upvalue.
    lua_pushnumber(L, kCalls);
    lua_setglobal(L, "N");
    state.DoString("local N = N " + std::string(R"(
      function raw_static() local s = 0 for i = 1, N do s = s + RawBench.Math.Add(i, 1) end return s end
      function bridge_static() local s = 0 for i = 1, N do s = s + Bench.Math.Add(i, 1) end return s end
      function bridge_static_ptr() local s = 0 for i = 1, N do s = s + Bench.Math.AddByPointer(i, 1) end return s end
      function raw_method() local o = raw_obj for i = 1, N do o:Add(1) end end
      function bridge_method() local o = obj for i = 1, N do o:Add(1) end end
      function bridge_method_ptr() local o = obj for i = 1, N do o:AddByPointer(1) end end
      function raw_getter() local o, s = raw_prop, 0 for i = 1, N do s = s + o.value end return s end
      function bridge_getter() local o, s = obj, 0 for i = 1, N do s = s + o.value end return s end
      function bridge_value_getter() local o, p = obj for i = 1, N do p = o.pos end return p end
      function bridge_value_field() local o, s = obj, 0 for i = 1, N do s = s + o.pos.x end return s end
      function by_type() local g, n = parts, 0 for i = 1, N do if Bench.Scene.Last(g) then n = n + 1 end end return n end
      function by_name() local g, n = parts, 0 for i = 1, N do if g:GetComponent('Part8') then n = n + 1 end end return n end
      function by_name_miss() local g, n = parts, 0 for i = 1, N do if g:GetComponent('Part9') then n = n + 1 end end return n end
    )"));
    script_fn = state.GetFunction("target");
    // The same Lua function as script_fn, held by a plain registry reference. luaL_ref pops the
    // function it stores.
    lua_getglobal(L, "target");
    raw_fn_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  }

  // Runs one whole Lua loop and discards its result. The global lookup and protected call happen
  // once per kCalls calls, on either side of a pair, so they weigh little in the per-call figures.
  void RunGlobal(const char* name) {
    lua_State* L = state.lua();
    lua_getglobal(L, name);
    if (lua_pcall(L, 0, 0, 0) != 0) {
      // Copied before the pop, after which Lua may collect the string.
      std::string msg = lua_tostring(L, -1);
      lua_pop(L, 1);
      throw ScriptError(msg);
    }
  }

  void RawCalls() {
    lua_State* L = state.lua();
    for (int i = 0; i < kCalls; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, raw_fn_ref);
      lua_pushinteger(L, i);
      // A failed call leaves its message on the stack; popping it keeps the stack level over the
      // loop.
      if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    }
  }

  void BridgeCalls() {
    for (int i = 0; i < kCalls; ++i) script_fn.Call(i);
  }
};

// Built on the first call and then shared, so setup falls outside the timed loops, but the
// objects' values carry over from one benchmark to the next.
Fixture& Shared() {
  static Fixture f;
  return f;
}

// Runs raw, then bridge, in every iteration, so a slow spell of the machine tends to touch both.
// The ratio is taken from the summed times. For one iteration with raw at 0.002 s and bridge at
// 0.003 s, that gives 0.002 / 20000 * 1e9 = 100 ns, 150 ns and a ratio of 1.5.
template <class Raw, class Bridge>
void RunPair(benchmark::State& st, Raw raw, Bridge bridge) {
  double raw_s = 0, bridge_s = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    raw();
    auto t1 = Clock::now();
    bridge();
    auto t2 = Clock::now();
    raw_s += std::chrono::duration<double>(t1 - t0).count();
    bridge_s += std::chrono::duration<double>(t2 - t1).count();
    // Only the bridge's time is reported as the iteration's time; the raw side shows up in the
    // counters alone.
    st.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  double calls = static_cast<double>(st.iterations()) * kCalls;
  st.counters["raw_ns"] = raw_s / calls * 1e9;
  st.counters["bridge_ns"] = bridge_s / calls * 1e9;
  st.counters["ratio"] = bridge_s / raw_s;
}

void BM_StaticCall(benchmark::State& st) {
  Fixture& f = Shared();
  RunPair(st, [&] { f.RunGlobal("raw_static"); }, [&] { f.RunGlobal("bridge_static"); });
}
void BM_InstanceMethod(benchmark::State& st) {
  Fixture& f = Shared();
  RunPair(st, [&] { f.RunGlobal("raw_method"); }, [&] { f.RunGlobal("bridge_method"); });
}
// Has the same raw side as BM_StaticCall, so the two ratios show the compile-time and run-time
// pointer forms against one baseline.
void BM_StaticCallByPointer(benchmark::State& st) {
  Fixture& f = Shared();
  RunPair(st, [&] { f.RunGlobal("raw_static"); }, [&] { f.RunGlobal("bridge_static_ptr"); });
}
void BM_InstanceMethodByPointer(benchmark::State& st) {
  Fixture& f = Shared();
  RunPair(st, [&] { f.RunGlobal("raw_method"); }, [&] { f.RunGlobal("bridge_method_ptr"); });
}
void BM_PropertyGetter(benchmark::State& st) {
  Fixture& f = Shared();
  RunPair(st, [&] { f.RunGlobal("raw_getter"); }, [&] { f.RunGlobal("bridge_getter"); });
}
void BM_ValuePropertyGetter(benchmark::State& st) {
  Fixture& f = Shared();
  RunPair(st, [&] { f.RunGlobal("bridge_getter"); }, [&] { f.RunGlobal("bridge_value_getter"); });
}
void BM_ValuePropertyAndField(benchmark::State& st) {
  Fixture& f = Shared();
  RunPair(st, [&] { f.RunGlobal("bridge_getter"); }, [&] { f.RunGlobal("bridge_value_field"); });
}
void BM_GetComponentByName(benchmark::State& st) {
  Fixture& f = Shared();
  RunPair(st, [&] { f.RunGlobal("by_type"); }, [&] { f.RunGlobal("by_name"); });
}
// The baseline still finds its component, so this ratio sets a failed lookup by name against a
// successful one by type.
void BM_GetComponentByNameMiss(benchmark::State& st) {
  Fixture& f = Shared();
  RunPair(st, [&] { f.RunGlobal("by_type"); }, [&] { f.RunGlobal("by_name_miss"); });
}
// The opposite direction to the other pairs: C++ calls a Lua function, passing one integer and
// dropping the result.
void BM_NativeCallsScriptFunction(benchmark::State& st) {
  Fixture& f = Shared();
  RunPair(st, [&] { f.RawCalls(); }, [&] { f.BridgeCalls(); });
}

// UseManualTime makes the library take the time RunPair sets; without it, the reported time would
// cover both sides.
BENCHMARK(BM_StaticCall)->UseManualTime();
BENCHMARK(BM_InstanceMethod)->UseManualTime();
BENCHMARK(BM_StaticCallByPointer)->UseManualTime();
BENCHMARK(BM_InstanceMethodByPointer)->UseManualTime();
BENCHMARK(BM_PropertyGetter)->UseManualTime();
BENCHMARK(BM_ValuePropertyGetter)->UseManualTime();
BENCHMARK(BM_ValuePropertyAndField)->UseManualTime();
BENCHMARK(BM_GetComponentByName)->UseManualTime();
BENCHMARK(BM_GetComponentByNameMiss)->UseManualTime();
BENCHMARK(BM_NativeCallsScriptFunction)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
