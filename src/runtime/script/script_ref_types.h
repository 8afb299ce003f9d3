#pragma once

// The reference classes without the bodies of their call templates, for the
// headers the bodies themselves need (value.h, lua_call.h, conversions.h).
// Everyone else includes script_ref.h.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/script/lua.h"

namespace hestrel::script {

class Value;
class ScriptTable;
class LuaCall;

namespace detail {

// Shared by a state and every reference into it. The state clears `L` when it
// closes; a reference dropped on another thread queues its slot here and the
// main thread frees it at its next drain.
struct StateLink {
  lua_State* L = nullptr;
  std::thread::id main_thread;
  int traceback_ref = LUA_NOREF;
  std::mutex mutex;
  std::vector<int> pending;
  std::atomic<bool> has_pending{false};

  void Release(int ref);
  void DrainPending();
};

struct RefHolder {
  std::shared_ptr<StateLink> link;
  int ref = LUA_NOREF;

  RefHolder(std::shared_ptr<StateLink> l, int r) : link(std::move(l)), ref(r) {}
  ~RefHolder();
  RefHolder(const RefHolder&) = delete;
  RefHolder& operator=(const RefHolder&) = delete;
  bool alive() const { return ref != LUA_NOREF && link && link->L != nullptr; }
};

// Takes the value at `idx` into the registry; nil gives an empty holder.
std::shared_ptr<RefHolder> MakeRef(lua_State* L, int idx);

}  // namespace detail

// Native code's reference to a script function. Copies share one registry
// slot, freed when the last copy goes (or at Dispose). Call it on the main
// thread only; dropping it on another thread is fine.
class ScriptFunction {
 public:
  ScriptFunction() = default;
  // Takes the function at `idx` (nil gives an empty reference).
  ScriptFunction(lua_State* L, int idx) : ref_(detail::MakeRef(L, idx)) {}

  // Not disposed and its state still open.
  bool IsAlive() const { return ref_ && ref_->alive(); }
  explicit operator bool() const { return IsAlive(); }

  // Calls it through a protected call with a traceback and drops its results.
  // A script error becomes a ScriptError; a released function throws one too.
  // Off the main thread nothing runs and an error is logged.
  template <class... A>
  void Call(const A&... args) const;

  // Same, keeping every result; nullopt when the function returned nothing.
  template <class... A>
  std::optional<std::vector<Value>> CallCollect(const A&... args) const;

  // Calls it and converts its first result to R (nil gives R's empty value).
  template <class R, class... A>
  R CallAs(const A&... args) const;

  // The same function with `self` passed before the arguments.
  template <class... A>
  void CallWithSelf(const ScriptTable* self, const A&... args) const;
  template <class R, class... A>
  R CallAsWithSelf(const ScriptTable* self, const A&... args) const;
  // Converted arguments, `self` (when given and alive) first; drops the results.
  void CallValues(const ScriptTable* self, std::span<const Value> args) const;

  // Releases the slot now; every copy becomes dead.
  void Dispose();

  // Pushes the function, or nil when dead.
  void Push(lua_State* L) const;
  lua_State* state() const { return IsAlive() ? ref_->link->L : nullptr; }
  bool SameAs(const ScriptFunction& other) const { return ref_ == other.ref_; }

 private:
  friend class ScriptTable;
  // The live state's link; a ScriptError for a released function.
  detail::StateLink& Link() const;
  template <int NResults, class... A>
  void Invoke(LuaCall& call, const ScriptTable* self, const A&... args) const;
  std::shared_ptr<detail::RefHolder> ref_;
};

// For callbacks a script hands over to be called back once: calls `fn` with
// `args`, then releases it, also when the call raises.
void CallOnce(ScriptFunction& fn, std::span<const Value> args = {});

// Native code's reference to a script table: gives function and string fields.
class ScriptTable {
 public:
  ScriptTable() = default;
  ScriptTable(lua_State* L, int idx) : ref_(detail::MakeRef(L, idx)) {}

  bool IsAlive() const { return ref_ && ref_->alive(); }
  explicit operator bool() const { return IsAlive(); }

  // The function stored under `name` (raw read), or an empty reference.
  ScriptFunction GetFunction(std::string_view name) const;
  // The string stored under `name`, or nullopt when it is not a string.
  std::optional<std::string> GetString(std::string_view name) const;
  void Dispose();
  void Push(lua_State* L) const;
  lua_State* state() const { return IsAlive() ? ref_->link->L : nullptr; }
  bool SameAs(const ScriptTable& other) const { return ref_ == other.ref_; }

 private:
  std::shared_ptr<detail::RefHolder> ref_;
};

}  // namespace hestrel::script
