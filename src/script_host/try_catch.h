#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/script/convert.h"
#include "runtime/script/lua.h"
#include "runtime/script/value.h"

namespace hestrel {

// What a hand-bound member receives: the class it was registered under, its
// script name and whether it has a receiver.
class TryCatchInfo {
 public:
  std::string type;  // full script name of the class, e.g. "Engine.Transform"
  std::string name;
  bool isStatic = false;

  // Empty for a static member (the stack is not touched); otherwise the
  // native object at stack index 1 of the call in progress (empty when that
  // is not a native object).
  script::ObjectRef Self() const;
  // The same as T, or null (also for a destroyed engine object).
  template <class T>
  T* Self() const {
    const script::ObjectRef ref = Self();
    return ref.ptr ? script::RefAs<T>(ref) : nullptr;
  }

 protected:
  TryCatchInfo() = default;
};

using ManualFunction = std::function<void(TryCatchInfo&)>;

// Hands the interpreter functions that carry their own data. The interpreter
// takes only plain entry points, so a fixed pool of 100 entry functions
// forwards by position: entry k calls the k-th TryCatch ever created. Every
// failure of the member is caught and logged; none unwinds the interpreter.
// Members read their arguments from TryCatch::L with non-raising calls (a
// raising one would jump over the catch), push their results and set
// TryCatch::ret. Main thread only.
class TryCatch final : public TryCatchInfo {
 public:
  static constexpr std::size_t kPoolSize = 100;

  // Creates and binds an entry; it lives until ResetPool. `luaCsFunc` stays
  // null when the pool is exhausted.
  static TryCatch& Create(ManualFunction func, std::string name, bool isStatic);

  ManualFunction manualFunc;
  lua_CFunction luaCsFunc = nullptr;

  // The per-object wrapper the entry function calls.
  int _luaCsFunc(lua_State* state);

  // func0 ... func99, in index order.
  static const std::array<lua_CFunction, kPoolSize>& funcList();
  // Every entry created, in creation order; position = pool index.
  static const std::vector<std::unique_ptr<TryCatch>>& list();
  // Forgets every entry, so the pool starts again at entry 0. Only while no
  // interpreter holds an entry function (between tests).
  static void ResetPool();

  static lua_State* L;   // the interpreter of the call in progress
  static int ret;        // results pushed by the member; 0 before each call
  static std::string classType;  // the class being registered now

 private:
  TryCatch() = default;
};

// The interpreter's standard bad-argument text for argument `arg` of the
// running native function, carrying `message`, formed without raising.
std::string BadArgumentText(lua_State* L, int arg, const std::string& message);

}  // namespace hestrel
