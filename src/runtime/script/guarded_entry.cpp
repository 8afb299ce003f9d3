/*
 * Gives the interpreter C functions that run a bound method, getter or setter and turn its C++
 * failures into script errors in two stages. An entry takes its member's record or sink from
 * upvalue 1 and does the work through GuardedEntry; on failure a handler writes a message naming
 * the member into the state's pending error, and the entry gets -1. Only then, with the exception
 * and its strings destroyed, does RaisePendingError raise the message with the script's position.
 * The stack indices passed along tell the handlers whether self, an argument or an assigned value
 * was at fault.
 */
#include "runtime/script/guarded_entry.h"

#include <cstring>
#include <exception>
#include <string>

#include "runtime/script/convert.h"
#include "runtime/script/overload_choice.h"
#include "runtime/script/script_state.h"

namespace hestrel::script {

namespace detail {

// ---- raising errors outside every C++ scope --------------------------------

// Pushes "chunk:line: " of the nearest script frame that is not the bridge's.
void PushWhere(lua_State* L) {
  lua_Debug ar;
  // Level 0 is the running C function, so the search starts at its caller and looks at three
  // frames at most.
  for (int level = 1; level < 4 && lua_getstack(L, level, &ar); ++level) {
    if (!lua_getinfo(L, "Sl", &ar)) break;
    // Compares source, not short_src, because short_src drops the leading '=' of the chunk name.
    if (std::strcmp(ar.source, kBridgeChunk) == 0) continue;
    // A C function's frame has currentline -1, so a call coming from native code ends the search
    // without a position.
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
      return;
    }
    break;
  }
  // The empty string keeps the effect at exactly one push, which the two-value lua_concat in
  // RaiseWithPosition counts on.
  lua_pushliteral(L, "");
}

// No C++ object lives in this frame, so the longjmp (or LuaJIT's unwind)
// skips no destructor.
int RaisePendingError(lua_State* L) { return RaiseWithPosition(L, ScriptState::From(L)->pending_error()); }

void SetPendingError(lua_State* L, std::string msg) { ScriptState::From(L)->pending_error() = std::move(msg); }

}  // namespace detail

// lua_pushlstring copies the text, so message may point into the pending error. lua_error does not
// return; the int result only lets callers write the raise as a return statement.
int RaiseWithPosition(lua_State* L, std::string_view message) {
  detail::PushWhere(L);
  lua_pushlstring(L, message.data(), message.size());
  lua_concat(L, 2);
  return lua_error(L);
}

namespace {

using detail::SetPendingError;

// Cuts at the last dot: "A.B.c" gives "A.B", and a name without a dot comes back whole.
std::string OwnerName(const std::string& full) {
  auto dot = full.rfind('.');
  return dot == std::string::npos ? full : full.substr(0, dot);
}

// Prefers the class carried by the exception and falls back on the member's owner when that is
// null.
std::string DestroyedText(const std::string& member, const DestroyedError& e) {
  return "attempt to use '" + member + "' on a destroyed " + (e.cls() ? e.cls()->full_name : OwnerName(member));
}

// An ArgError index is a stack index here, while scripts count from the first argument after self.
// With first = 2, index 3 becomes #2 and index 1 is self; with first = 1 and no self, index 1 is
// #1. An index of 0 or less blames the call as a whole.
std::string ArgText(const ArgError& e, const std::string& member, int first, bool has_self) {
  if (e.index() <= 0) return "bad call to '" + member + "' (" + e.what() + ")";
  if (has_self && e.index() == 1) return "bad self to '" + member + "' (" + e.what() + ")";
  return "bad argument #" + std::to_string(e.index() - first + 1) + " to '" + member + "' (" + e.what() + ")";
}

// ---- guarded calls: every C++ exception stops here -------------------------

// Formats the failure of a member call; kept out of line so the hot path
// stays small.
[[gnu::noinline]] void MethodFailed(lua_State* L, const MethodInfo& m, int first, std::exception_ptr failure) {
  // Rethrowing recovers the exception's type. The specific clauses must stay ahead of
  // std::exception, their common base, or they would never be reached.
  try {
    std::rethrow_exception(failure);
  } catch (const ArgError& e) {
    SetPendingError(L, ArgText(e, m.full_name, first, !m.is_static));
  } catch (const DestroyedError& e) {
    SetPendingError(L, DestroyedText(m.full_name, e));
  } catch (const ScriptError& e) {
    std::string what = e.what();
    // The bridge's own call errors already name the member.
    if (what.find("'" + m.full_name + "'") != std::string::npos) SetPendingError(L, what);
    else SetPendingError(L, m.full_name + ": " + what);
  } catch (const std::exception& e) {
    SetPendingError(L, m.full_name + ": " + e.what());
  } catch (...) {
    SetPendingError(L, m.full_name + ": unknown exception");
  }
}

inline int GuardedMethod(lua_State* L, const MethodInfo& m, int first) {
  return GuardedEntry(
      [&] {
        // A single overload skips the choice, so a wrong argument is reported by its own
        // conversion. Picking runs inside the guard too, so a failure there is reported like one
        // in the call itself.
        const OverloadInfo& o = m.overloads.size() == 1 ? m.overloads.front() : PickStack(L, m, first);
        return o.lua(L, o, first);
      },
      [&](std::exception_ptr failure) {
        MethodFailed(L, m, first, std::move(failure));
        // Successful calls give a result count of zero or more, which leaves -1 free to mean a
        // recorded failure.
        return -1;
      });
}

// `value` is the stack index of the value being set, 0 for a read.
[[gnu::noinline]] void PropertyFailed(lua_State* L, const PropertyInfo& p, int self, int value,
                                      std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ArgError& e) {
    // Tested before ArgText, which with first = 2 would call an instance setter's value, at index
    // 2, "argument #1".
    if (value != 0 && e.index() == value) SetPendingError(L, "bad value for '" + p.full_name + "' (" + e.what() + ")");
    else SetPendingError(L, ArgText(e, p.full_name, 2, self != 0));
  } catch (const DestroyedError& e) {
    SetPendingError(L, DestroyedText(p.full_name, e));
  } catch (const std::exception& e) {
    SetPendingError(L, p.full_name + ": " + e.what());
  } catch (...) {
    SetPendingError(L, p.full_name + ": unknown exception");
  }
}

int GuardedGet(lua_State* L, const PropertyInfo& p, int self) {
  return GuardedEntry([&] { return p.lua_get(L, p, self); },
                      [&](std::exception_ptr failure) {
                        PropertyFailed(L, p, self, 0, std::move(failure));
                        return -1;
                      });
}

int GuardedValueGet(lua_State* L, ValueSink& sink, int self) {
  const PropertyInfo& p = *sink.property;
  return GuardedEntry([&] { return p.lua_get_value(L, p, self, sink); },
                      [&](std::exception_ptr failure) {
                        PropertyFailed(L, p, self, 0, std::move(failure));
                        return -1;
                      });
}

int GuardedSet(lua_State* L, const PropertyInfo& p, int self, int value) {
  return GuardedEntry(
      [&] {
        p.lua_set(L, p, self, value);
        return 0;
      },
      [&](std::exception_ptr failure) {
        PropertyFailed(L, p, self, value, std::move(failure));
        return -1;
      });
}

}  // namespace

namespace detail {

// ---- entry points ----------------------------------------------------------

int MethodEntry(lua_State* L) {
  auto* m = static_cast<const MethodInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  // An instance method has self in slot 1, so its arguments start at 2.
  int n = GuardedMethod(L, *m, m->is_static ? 1 : 2);
  return n >= 0 ? n : RaisePendingError(L);
}

// `Class(...)`: the class table comes first and is dropped.
int CallCtorEntry(lua_State* L) {
  // Shifts the arguments down, so table, a, b becomes a, b. MethodEntry is then a plain C++ call,
  // and upvalue 1 is still this closure's.
  lua_remove(L, 1);
  return MethodEntry(L);
}

int GetterEntry(lua_State* L) {
  auto* p = static_cast<const PropertyInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = GuardedGet(L, *p, p->is_static ? 0 : 1);
  return n >= 0 ? n : RaisePendingError(L);
}

// A getter of a value class: its upvalue is the property's sink in this state.
int ValueGetterEntry(lua_State* L) {
  auto* sink = static_cast<ValueSink*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = GuardedValueGet(L, *sink, sink->property->is_static ? 0 : 1);
  return n >= 0 ? n : RaisePendingError(L);
}

int SetterEntry(lua_State* L) {
  auto* p = static_cast<const PropertyInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  // A static setter finds the value in slot 1 and has no self; an instance setter finds self in 1
  // and the value in 2.
  int n = p->is_static ? GuardedSet(L, *p, 0, 1) : GuardedSet(L, *p, 1, 2);
  return n >= 0 ? 0 : RaisePendingError(L);
}

// Only records the message: DirectEntry::Call is still inside its catch block at this point, so
// the raise is left to DirectEntry::Entry. The running closure must have a MethodInfo as upvalue
// 1.
int RaiseFailedCall(lua_State* L, int first, std::exception_ptr failure) {
  auto* m = static_cast<const MethodInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  MethodFailed(L, *m, first, std::move(failure));
  return -1;
}

}  // namespace detail

}  // namespace hestrel::script
