// A member of the manual binder called through its trampoline, against the
// same member bound directly: a hand-written lua_CFunction doing the same
// work, in the same class's method table, the same state and the same run.
// Reports direct_ns, trampoline_ns (per call) and their ratio (goal 1.3).
// Both sides are timed in the thread's processor time and take turns at going
// first, so neither load on the machine nor a warm cache favours one side.

#include <benchmark/benchmark.h>

#include <string>

#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/core/world.h"
#include "runtime/script/convert.h"
#include "runtime/script/script_state.h"
#include "script_host/exported_classes.h"
#include "script_host/manual_wrap.h"
#include "thread_time.h"

namespace {

using namespace hestrel;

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
    lua_State* L = state.lua();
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
    lua_State* L = state.lua();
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
  double direct_ns = 0, trampoline_ns = 0;
  bool directFirst = true;
  for (auto _ : st) {
    if (directFirst) direct_ns += ThreadNanos([&] { f.Run("direct"); });
    const double trampoline = ThreadNanos([&] { f.Run("trampoline"); });
    if (!directFirst) direct_ns += ThreadNanos([&] { f.Run("direct"); });
    directFirst = !directFirst;
    trampoline_ns += trampoline;
    st.SetIterationTime(trampoline * 1e-9);
  }
  const double calls = static_cast<double>(st.iterations()) * kCalls;
  st.counters["direct_ns"] = direct_ns / calls;
  st.counters["trampoline_ns"] = trampoline_ns / calls;
  st.counters["ratio"] = trampoline_ns / direct_ns;
}

BENCHMARK(BM_TrampolineMemberCall)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
