// A member of the manual binder called through its trampoline, against the
// same member bound directly: a hand-written lua_CFunction doing the same
// work, in the same class's method table, the same state and the same run.
// Reports direct_ns, trampoline_ns (per call) and their ratio (goal 1.3).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/core/world.h"
#include "runtime/script/convert.h"
#include "runtime/script/script_state.h"
#include "script_host/exported_classes.h"
#include "script_host/manual_wrap.h"

namespace {

using namespace hestrel;
using Clock = std::chrono::steady_clock;

constexpr int kCalls = 20000;

// SetLocalPosition(x, y, z) written straight against the C API.
int DirectSetLocalPosition(lua_State* L) {
  const script::Box* box = script::ToBox(L, 1);
  Transform* t = box && !script::BoxDestroyed(box) ? script::BoxAs<Transform>(box) : nullptr;
  if (!t) return luaL_error(L, "a transform expected");
  const int top = lua_gettop(L);
  t->set_localPosition({static_cast<float>(luaL_checknumber(L, top - 2)), static_cast<float>(luaL_checknumber(L, top - 1)),
                        static_cast<float>(luaL_checknumber(L, top))});
  return 0;
}

struct Fixture {
  World world;
  script::ScriptState state;

  Fixture() {
    BindExportedClasses(state);
    ManualWrap::Register(state);
    state.AddFunction(*script::ClassOf(script::TypeIdOf<Transform>()), "DirectSetLocalPosition", DirectSetLocalPosition,
                      false);
    lua_State* L = state.L();
    script::Convert<Transform*>::Push(L, GameObject::Create("bench")->transform());
    lua_setglobal(L, "t");
    lua_pushnumber(L, kCalls);
    lua_setglobal(L, "N");
    state.DoString(R"(
      local N = N
      function direct() local t = t for i = 1, N do t:DirectSetLocalPosition(i, 2, 3) end end
      function trampoline() local t = t for i = 1, N do t:SetLocalPosition(i, 2, 3) end end
    )");
  }

  void Run(const char* name) {
    lua_State* L = state.L();
    lua_getglobal(L, name);
    if (lua_pcall(L, 0, 0, 0) != 0) {
      std::string msg = lua_tostring(L, -1);
      lua_pop(L, 1);
      throw script::ScriptError(msg);
    }
  }
};

void BM_TrampolineMemberCall(benchmark::State& st) {
  Fixture f;
  double direct_s = 0, trampoline_s = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    f.Run("direct");
    auto t1 = Clock::now();
    f.Run("trampoline");
    auto t2 = Clock::now();
    direct_s += std::chrono::duration<double>(t1 - t0).count();
    trampoline_s += std::chrono::duration<double>(t2 - t1).count();
    st.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  const double calls = static_cast<double>(st.iterations()) * kCalls;
  st.counters["direct_ns"] = direct_s / calls * 1e9;
  st.counters["trampoline_ns"] = trampoline_s / calls * 1e9;
  st.counters["ratio"] = trampoline_s / direct_s;
}

BENCHMARK(BM_TrampolineMemberCall)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
