#pragma once

// Delegates: typed native callbacks over script functions (make_delegate),
// the delegate objects scripts make of a registered delegate class, and the
// conversion of std::function parameters, which take either.

#include <functional>
#include <optional>
#include <type_traits>

#include "runtime/script/conversions.h"
#include "runtime/script/script_call.h"

namespace hestrel::script {

// What a delegate object made in a script holds: the function and the self
// table passed before the arguments.
struct DelegateData {
  ScriptFunction fn;
  ScriptTable self;
};

template <class Sig>
struct DelegateMaker;

template <class R, class... A>
struct DelegateMaker<R(A...)> {
  static std::function<R(A...)> Make(ScriptFunction fn, std::optional<ScriptTable> self) {
    if (!fn) return {};
    return [fn = std::move(fn), self = std::move(self)](A... args) -> R {
      const ScriptTable* s = self && *self ? &*self : nullptr;
      if constexpr (std::is_void_v<R>) fn.CallWithSelf(s, args...);
      else return fn.template CallAsWithSelf<R>(s, args...);
    };
  }
};

// A typed native callback over a script function, with an optional self table
// passed first.
template <class Sig>
std::function<Sig> make_delegate(ScriptFunction fn, std::optional<ScriptTable> self = std::nullopt) {
  return DelegateMaker<Sig>::Make(std::move(fn), std::move(self));
}

// A delegate object of the signature's registered delegate class, or null.
const DelegateData* DelegateAt(lua_State* L, int idx, TypeId signature);
const DelegateData* DelegateIn(const Value& v, TypeId signature);

template <class Sig>
struct Convert<std::function<Sig>> {
  static ParamType Type() {
    return {ParamKind::Delegate, TypeIdOf<std::function<Sig>>(), ParamKind::Void, nullptr, true};
  }
  static std::function<Sig> Get(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    if (t == LUA_TNIL) return {};
    if (t == LUA_TFUNCTION) return make_delegate<Sig>(ScriptFunction(L, idx));
    if (const DelegateData* d = DelegateAt(L, idx, TypeIdOf<std::function<Sig>>()))
      return make_delegate<Sig>(d->fn, d->self);
    ThrowExpected(L, idx, "function or " + ClassNameOf(TypeIdOf<std::function<Sig>>()));
  }
  static std::function<Sig> FromValue(const Value& v, int idx) {
    if (v.is_nil()) return {};
    if (auto* f = v.get_if<ScriptFunction>()) return make_delegate<Sig>(*f);
    if (const DelegateData* d = DelegateIn(v, TypeIdOf<std::function<Sig>>()))
      return make_delegate<Sig>(d->fn, d->self);
    ThrowValueExpected(idx, v, "function");
  }
};

}  // namespace hestrel::script
