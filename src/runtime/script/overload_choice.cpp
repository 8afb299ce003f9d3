#include "runtime/script/overload_choice.h"

#include <string>

#include "runtime/script/byte_array.h"
#include "runtime/script/convert.h"

namespace hestrel::script {

namespace {

// An object of class `cls` (a box's or a reference's) for a parameter:
// objects by class chain, delegates by signature, byte arrays for bytes.
bool ClassFits(const ClassInfo* cls, const ParamType& p) {
  if (!cls) return false;
  if (p.kind == ParamKind::Object) return cls->IsA(p.type);
  if (p.kind == ParamKind::Delegate) return cls->kind == ClassKind::Delegate && cls->signature == p.type;
  if (p.kind == ParamKind::Bytes) return IsByteArrayClass(cls);
  return false;
}

// The first overload of `m` taking `count` arguments (a variadic one: at
// least its fixed parameters) that `fits(i, param)` accepts one by one, or
// null.
template <class Fits>
const OverloadInfo* FirstFit(const MethodInfo& m, std::size_t count, Fits&& fits) {
  for (const OverloadInfo& o : m.overloads) {
    if (o.variadic ? count < o.params.size() : o.params.size() != count) continue;
    bool ok = true;
    for (std::size_t i = 0; i < o.params.size() && ok; ++i) ok = fits(i, o.params[i]);
    if (ok) return &o;
  }
  return nullptr;
}

std::string ArgList(lua_State* L, int first, int top) {
  std::string out = "(";
  for (int i = first; i <= top; ++i) {
    if (i > first) out += ", ";
    out += TypeNameAt(L, i);
  }
  return out + ")";
}

}  // namespace

bool ValueWidensTo(ValueKind from, ParamKind to) {
  using V = ValueKind;
  using P = ParamKind;
  if (to == P::Any) return true;
  switch (from) {
    case V::Int8: return to == P::Int8 || to == P::Int16 || to == P::Int32 || to == P::Int64 || to == P::Float || to == P::Double;
    case V::UInt8: return to != P::Int8 && IsNumeric(to);
    case V::Int16: return to == P::Int16 || to == P::Int32 || to == P::Int64 || to == P::Float || to == P::Double;
    case V::UInt16: return to == P::UInt16 || to == P::Int32 || to == P::UInt32 || to == P::Int64 || to == P::UInt64 || to == P::Float || to == P::Double;
    case V::Int32: return to == P::Int32 || to == P::Int64 || to == P::Float || to == P::Double;
    case V::UInt32: return to == P::UInt32 || to == P::Int64 || to == P::UInt64 || to == P::Float || to == P::Double;
    case V::Int64: return to == P::Int64 || to == P::Float || to == P::Double;
    case V::UInt64: return to == P::UInt64 || to == P::Float || to == P::Double;
    case V::Float: return to == P::Float || to == P::Double;
    case V::Double: return to == P::Double;
    default: return false;
  }
}

bool ValueFits(const Value& v, const ParamType& p) {
  if (p.kind == ParamKind::Any) return true;
  switch (v.kind()) {
    case ValueKind::Nil: return p.nullable;
    case ValueKind::Bool: return p.kind == ParamKind::Bool;
    case ValueKind::String: return p.kind == ParamKind::String;
    case ValueKind::Bytes: return p.kind == ParamKind::Bytes;
    case ValueKind::Function: return p.kind == ParamKind::Function || p.kind == ParamKind::Delegate;
    case ValueKind::Table: return p.kind == ParamKind::Table;
    case ValueKind::Array: {
      if (p.kind != ParamKind::Array) return false;
      for (const Value& item : v.array()->items) {
        ParamType e{p.element, p.element_type, ParamKind::Void, nullptr, false};
        if (!ValueFits(item, e)) return false;
      }
      return true;
    }
    case ValueKind::Object: return ClassFits(v.get<ObjectRef>().cls, p);
    default: return v.is_number() && ValueWidensTo(v.kind(), p.kind);
  }
}

const OverloadInfo* PickOverload(const MethodInfo& m, std::span<const Value> args) {
  return FirstFit(m, args.size(), [&](std::size_t i, const ParamType& p) { return ValueFits(args[i], p); });
}

bool StackFits(lua_State* L, int idx, const ParamType& p) {
  if (p.kind == ParamKind::Any) return true;
  switch (lua_type(L, idx)) {
    case LUA_TNIL: return p.nullable;
    case LUA_TBOOLEAN: return p.kind == ParamKind::Bool;
    case LUA_TNUMBER: return IsNumeric(p.kind);
    case LUA_TSTRING: return p.kind == ParamKind::String || p.kind == ParamKind::Bytes;
    case LUA_TFUNCTION: return p.kind == ParamKind::Function || p.kind == ParamKind::Delegate;
    case LUA_TTABLE: {
      if (p.kind == ParamKind::Table || p.kind == ParamKind::Array) return true;
      if (p.kind != ParamKind::Object) return false;
      const ClassInfo* c = ClassOf(p.type);
      return c && c->kind == ClassKind::Value;
    }
    case LUA_TUSERDATA: {
      Box* b = ToBox(L, idx);
      return b && ClassFits(b->cls, p);
    }
    default: return false;
  }
}

const OverloadInfo& PickStack(lua_State* L, const MethodInfo& m, int first) {
  if (m.overloads.size() == 1) return m.overloads.front();
  int top = lua_gettop(L);
  int nargs = top - first + 1;
  if (nargs < 0) nargs = 0;
  const OverloadInfo* o = FirstFit(m, static_cast<std::size_t>(nargs), [&](std::size_t i, const ParamType& p) {
    return StackFits(L, first + static_cast<int>(i), p);
  });
  if (o) return *o;
  throw ScriptError("no overload of '" + m.full_name + "' takes " + ArgList(L, first, top));
}

}  // namespace hestrel::script
