#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/script/convert.h"
#include "runtime/script/script_state.h"
#include "runtime/script/type_registry.h"
#include "runtime/script/value.h"
#include "script_host/try_catch.h"

namespace hestrel {

class PointerEventListener;
class Texture2D;
class Transform;

namespace manual_wrap_detail {
[[noreturn]] void ThrowNoReceiver(const char* wanted);
// The failures of ManualWrap's inline reads: a value of the wrong kind at `i`.
[[noreturn]] void ThrowNotNumber(lua_State* L, int i);
[[noreturn]] void ThrowNotObjectReceiver(lua_State* L);
// The registered class of `t`; throws when it has none.
const script::ClassInfo& RequireClass(script::TypeId t, const char* what);
// The 50 members of Register, in their order (manual_wrap_members.cpp).
void RegisterMembers();
}  // namespace manual_wrap_detail

// Reads one native value from the top of the stack of the call in progress
// (TryCatch::L); throws on a value of the wrong kind.
using LuaToParamFunc = std::function<script::Value(lua_State* L)>;

// The hand-written part of the script binding. `Register` adds the short
// members scripts use on every screen to the engine's transform, button and
// component classes; `RegisterClass` exposes a further class of the type
// registry to scripts as the global table "Cs_" + its name. Every member runs
// in a trampoline of the TryCatch pool, so a failing member writes one log
// line and returns nothing instead of raising. Main thread only.
class ManualWrap {
 public:
  // The interpreter given to the last `Register`.
  static script::ScriptState* lua;

  // Typed argument converters by type word, in the order they are built.
  static const std::vector<std::pair<std::string, LuaToParamFunc>>& paramMap();
  static const LuaToParamFunc* FindParam(std::string_view key);

  // Adds the 50 members of the transform, button and component classes to
  // `L` (whose registry must hold those classes). The trampolines are made
  // by the first call; a later interpreter gets the same ones, so restarting
  // the interpreter never runs the pool dry.
  static void Register(script::ScriptState& L);

  // Exposes the class `name` ("_" standing for ".") as "Cs_" + name in the
  // interpreter of the last Register; nothing when no class has that name.
  // Offered to native callers: each call makes new trampolines.
  static void RegisterClass(std::string name);

  // Class lookup by full name: the host's exported classes, then each
  // library added below, in order. Every answer is cached, misses included.
  static const script::ClassInfo* GetType(std::string_view name);
  // A registry of classes that only RegisterClass reaches. It must outlive
  // the process's use of the binder; a name already looked up keeps its
  // cached answer.
  static void AddLibrary(const script::TypeRegistry& library);

  // The stack values from `start` to the top as native values, typed
  // argument tables converted through paramMap; none when there are none.
  static std::optional<std::vector<script::Value>> LuaToParams(int start);

  // ---- building blocks of the members -----------------------------------
  // Begins a class: the members registered next go to it, under its name.
  static void BeginClass(const script::ClassInfo& type);
  static void RegFunction(const std::string& name, ManualFunction fn, bool isStatic);
  // Either accessor may be empty.
  static void RegVar(const std::string& name, ManualFunction get, ManualFunction set, bool isStatic);
  static void EndClass();

  static int ArgsCount();
  template <class T>
  static void Out(const T& value) {
    script::Convert<T>::Push(TryCatch::L, value);
    TryCatch::ret = 1;
  }
  static void OutValue(const script::Value& value);

  static script::ObjectRef Vobject(int i);
  static std::string Vstring(int i);
  static bool Vbool(int i);
  static int Vint(int i) { return script::NumberToInteger<int>(Vnumber(i), i); }
  static float Vfloat(int i) { return static_cast<float>(Vnumber(i)); }
  static script::ScriptFunction Vfunction(int i);

  // The receiver (stack index 1) as T; when it is not a T, the T component
  // of its object. Throws when there is neither.
  template <class T>
  static T* Self();

  // The receiver transform; with more than n + 1 values on the stack and a
  // non-empty string at index 2, the descendant at that path (null when
  // there is none).
  static Transform* Transform_Child_Param(int n);
  static Transform* Transform_Child() { return Transform_Child_Param(1); }
  // The receiver's pointer event listener, added when missing.
  static PointerEventListener* Transform_PointerEventListener();
  // On Transform_Child: sets the text of its label (or else of its input
  // field), or gives it for nullopt; "" without either and after a set.
  static std::string Transform_Text(const std::optional<std::string>& value);

  // Loads a texture by bundle and asset name for SetImage; the application
  // points it at its resource manager at start-up.
  using TextureLoader = std::function<std::shared_ptr<Texture2D>(std::string_view bundle, std::string_view asset)>;
  static TextureLoader& textureLoader();

 private:
  // The reads every setter makes, inline on their way to the interpreter.
  // A number costs one call: lua_tonumber gives 0 for what is not one, so
  // only a 0 needs the second look.
  static double Vnumber(int i) {
    const double d = lua_tonumber(TryCatch::L, i);
    if (d == 0 && !lua_isnumber(TryCatch::L, i)) manual_wrap_detail::ThrowNotNumber(TryCatch::L, i);
    return d;
  }
  // The box at stack index 1; throws for any other value.
  static const script::Box* Receiver() {
    const script::Box* box = script::ToBox(TryCatch::L, 1);
    if (!box) manual_wrap_detail::ThrowNotObjectReceiver(TryCatch::L);
    return box;
  }
};

template <class T>
T* ManualWrap::Self() {
  const script::Box* box = Receiver();
  if (script::BoxDestroyed(box)) throw std::runtime_error("the object was destroyed");
  if (T* self = script::BoxAs<T>(box)) return self;
  if constexpr (std::is_base_of_v<Component, T>) {
    if (Component* c = script::BoxAs<Component>(box)) {
      if (T* found = c->gameObject() ? c->gameObject()->template GetComponent<T>() : nullptr) return found;
    } else if (GameObject* go = script::BoxAs<GameObject>(box)) {
      if (T* found = go->template GetComponent<T>()) return found;
    }
  }
  manual_wrap_detail::ThrowNoReceiver(script::ClassNameOf(script::TypeIdOf<T>()).c_str());
}

}  // namespace hestrel
