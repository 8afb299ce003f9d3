#pragma once

// Which overload of a method a call takes, by the one rule with two faces:
// for a script's call, the values on the Lua stack; for the run-time paths
// (binders calling members over converted values), the `Value`s. Either way
// the first overload in declaration order whose parameter count is the
// argument count and whose every parameter fits its argument wins.

#include <span>

#include "runtime/script/class_info.h"
#include "runtime/script/lua.h"
#include "runtime/script/value.h"

namespace hestrel::script {

// ---- converted values: the strict rule --------------------------------------

// Numeric values widen as the fit rule allows: an integer kind to any wider
// integer of a compatible sign or to a float kind, float to double. A plain
// script number is a double and fits only double.
bool ValueWidensTo(ValueKind from, ParamKind to);
bool ValueFits(const Value& v, const ParamType& p);
// The first overload whose parameters fit the values, or null.
const OverloadInfo* PickOverload(const MethodInfo& m, std::span<const Value> args);

// ---- the Lua stack: as loose as the Lua C library --------------------------

// Numbers fit every numeric kind, strings fit bytes as well, tables fit a
// value class (read from its fields).
bool StackFits(lua_State* L, int idx, const ParamType& p);
// The overload for the arguments from `first` to the top. One overload is
// taken as is: like any Lua C function it ignores extra arguments and reports
// a missing one as "got no value". Of several, the first that fits; none
// throws a ScriptError naming the method and the arguments' types.
const OverloadInfo& PickStack(lua_State* L, const MethodInfo& m, int first);

}  // namespace hestrel::script
