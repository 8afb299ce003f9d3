/*
 * Moves values between the Lua stack and the bridge's Value and ObjectRef, and words the argument
 * errors raised on the way. Reading goes through ToValue, which turns a box into an ObjectRef by
 * RefFromBox; writing goes through PushValue, which hands objects to the ScriptState found from
 * the lua_State. Native code builds object Values from a TypeId and the class registered for it.
 * Value types are cloned when they enter a Value, while other objects keep their pointer together
 * with a handle.
 */
#include "runtime/script/convert.h"

#include <cstdio>

#include "runtime/script/script_state.h"

namespace hestrel::script {

// A box is named by its class, so a destroyed Engine.Transform reads "destroyed Engine.Transform".
// Anything else gets Lua's own type name, which is "no value" for an absent argument.
std::string TypeNameAt(lua_State* L, int idx) {
  if (Box* b = ToBox(L, idx)) {
    std::string name = b->cls ? b->cls->full_name : "native object";
    return BoxDestroyed(b) ? "destroyed " + name : name;
  }
  return lua_typename(L, lua_type(L, idx));
}

void ThrowExpected(lua_State* L, int idx, std::string_view expected) {
  throw ArgError(idx, std::string(expected) + " expected, got " + TypeNameAt(L, idx));
}

void ThrowIntegerRange(int idx, double d, std::string_view type) {
  char buf[64];
  // Seventeen significant digits identify a double exactly, and the longest result, such as
  // -1.7976931348623157e+308, has 24 characters, so it fits the buffer.
  std::snprintf(buf, sizeof buf, "%.17g", d);
  throw ArgError(idx, "number " + std::string(buf) + " out of range for " + std::string(type));
}

void ThrowValueExpected(int idx, const Value& v, std::string_view expected) {
  throw ArgError(idx, std::string(expected) + " expected, got " + KindName(v));
}

void* CastBox(const Box* b, TypeId t) { return b->cls ? b->cls->CastTo(b->object(), t) : nullptr; }
void* CastRef(const ObjectRef& r, TypeId t) { return r.cls ? r.cls->CastTo(r.ptr, t) : nullptr; }

Value ObjectValue(void* p, TypeId type, std::shared_ptr<void> keep, BoxKind kind) {
  const ClassInfo* cls = ClassOf(type);
  if (!cls) throw ScriptError("a native object of an unregistered class");
  return Value(ObjectRef{cls, p, std::move(keep), kind});
}

// The runtime type is tried first, so a Component pointer to a Transform can get the Transform
// class. The declared type is the fallback when the runtime class is unregistered or not of engine
// kind. o must not be null, because its type and slot are read.
Value EngineObjectValue(hestrel::Object* o, TypeId static_type) {
  const ClassInfo* cls = ClassOfCpp(typeid(*o));
  if (!cls || cls->kind != ClassKind::Engine) cls = ClassOf(static_type);
  if (!cls || !cls->from_object) throw ScriptError("an engine object of an unregistered class");
  return Value(ObjectRef{cls, cls->from_object(o), o->slot(), BoxKind::Engine});
}

Value ValueTypeValue(TypeId type, const void* src) {
  const ClassInfo* cls = ClassOf(type);
  if (!cls || !cls->clone_value) throw ScriptError("a value of an unregistered class");
  std::shared_ptr<void> copy = cls->clone_value(src);
  // Read before the move, which leaves copy empty.
  void* p = copy.get();
  return Value(ObjectRef{cls, p, std::move(copy), BoxKind::Value});
}

// A value box is cloned, so later writes to the script's object don't reach the ref; other boxes
// pass on the same pointer. A value box must have a class, since the class does the cloning.
ObjectRef RefFromBox(const Box* b) {
  if (b->kind == BoxKind::Value) {
    std::shared_ptr<void> copy = b->cls->clone_value(b->value_storage());
    void* p = copy.get();
    return ObjectRef{b->cls, p, std::move(copy), BoxKind::Value};
  }
  return ObjectRef{b->cls, b->ptr, KeepOf(b), b->kind};
}

Value ToValue(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TBOOLEAN: return Value(lua_toboolean(L, idx) != 0);
    case LUA_TNUMBER: return Value(static_cast<double>(lua_tonumber(L, idx)));
    case LUA_TSTRING: {
      size_t n = 0;
      // The explicit length keeps zero bytes inside the string.
      const char* s = lua_tolstring(L, idx, &n);
      return Value(std::string(s, n));
    }
    case LUA_TFUNCTION: return Value(ScriptFunction(L, idx));
    case LUA_TTABLE: return Value(ScriptTable(L, idx));
    case LUA_TUSERDATA:
      if (Box* b = ToBox(L, idx)) return Value(RefFromBox(b));
      // Userdata that isn't a box becomes nil, as do threads and light userdata below.
      return Value();
    default: return Value();
  }
}

void PushValue(lua_State* L, const Value& v) {
  std::visit(
      [L](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        // bool has to be tested before the arithmetic branch: it is an arithmetic type too, and
        // true would otherwise reach Lua as the number 1.
        if constexpr (std::is_same_v<X, std::monostate>) lua_pushnil(L);
        else if constexpr (std::is_same_v<X, bool>) lua_pushboolean(L, x);
        else if constexpr (std::is_arithmetic_v<X>) lua_pushnumber(L, static_cast<lua_Number>(x));
        else if constexpr (std::is_same_v<X, std::string>) lua_pushlstring(L, x.data(), x.size());
        else if constexpr (std::is_same_v<X, ScriptBytes>) Convert<ScriptBytes>::Push(L, x);
        else if constexpr (std::is_same_v<X, ObjectRef>) PushObjectRef(L, x);
        else if constexpr (std::is_same_v<X, ScriptFunction> || std::is_same_v<X, ScriptTable>) x.Push(L);
        else {
          // Nested arrays take a slot per level.
          if (!lua_checkstack(L, 2)) throw ScriptError("stack overflow: an array nested too deep for a script call");
          lua_createtable(L, static_cast<int>(x->items.size()), 0);
          int i = 0;
          try {
            for (const Value& item : x->items) {
              // A nil item still uses up its index: 5, nil, 7 sets t[1] and t[3] and leaves t[2]
              // empty.
              PushValue(L, item);
              lua_rawseti(L, -2, ++i);
            }
          } catch (...) {
            // Drops this level's half-filled table before the error travels on to the enclosing
            // array.
            lua_pop(L, 1);
            throw;
          }
        }
      },
      v.storage());
}

namespace {
ScriptState& StateOf(lua_State* L) {
  ScriptState* s = ScriptState::From(L);
  if (!s) throw ScriptError("not a bridge state");
  return *s;
}
}  // namespace

void PushEngineObject(lua_State* L, hestrel::Object* o, TypeId static_type) {
  StateOf(L).PushEngine(L, o, static_type);
}

void PushNativeObject(lua_State* L, void* p, TypeId type, std::shared_ptr<void> keep, BoxKind kind) {
  ScriptState& s = StateOf(L);
  ScriptState::BoundClass* bc = s.BoundFor(type);
  if (!bc) throw ScriptError("class " + ClassNameOf(type) + " is not bound");
  s.PushNative(L, p, *bc, std::move(keep), kind);
}

void PushValueObject(lua_State* L, TypeId type, const void* src) {
  ScriptState& s = StateOf(L);
  ScriptState::BoundClass* bc = s.BoundFor(type);
  if (!bc) throw ScriptError("class " + ClassNameOf(type) + " is not bound");
  s.PushValueCopy(L, *bc, src);
}

void PushObjectRef(lua_State* L, const ObjectRef& ref) { StateOf(L).PushRef(L, ref); }

// Fields missing from the table keep what dst already holds, and keys that match no writable
// property are ignored.
void ValueFromTable(lua_State* L, int idx, TypeId type, void* dst) {
  // The class this state bound, whatever other registries say.
  ScriptState* state = ScriptState::From(L);
  ScriptState::BoundClass* bound = state ? state->BoundFor(type) : nullptr;
  const ClassInfo* cls = bound ? bound->cls : ClassOf(type);
  if (!cls) ThrowExpected(L, idx, "value");
  // Made absolute because the pushes below shift relative indices: with three values on the stack,
  // -1 becomes 3 - 1 + 1 = 3.
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  // A bare box over `dst` lets the fields' own setters do the conversions.
  void* mem = lua_newuserdata(L, sizeof(KeptBox));
  KeptBox* box = new (mem) KeptBox();
  box->kind = BoxKind::Borrowed;
  box->cls = cls;
  box->ptr = dst;
  int box_idx = lua_gettop(L);
  for (const ClassInfo* c = cls; c; c = c->base) {
    for (const auto& p : c->properties) {
      if (p->is_static || !p->lua_set) continue;
      lua_pushlstring(L, p->name.data(), p->name.size());
      // Raw access, so the table's metamethods don't run.
      lua_rawget(L, idx);
      if (!lua_isnil(L, -1)) {
        try {
          p->lua_set(L, *p, box_idx, lua_gettop(L));
        } catch (const ArgError& e) {
          lua_settop(L, box_idx - 1);
          // The setter's error is reported again under the table's own argument index, with the
          // field's name in front.
          throw ArgError(idx, "field '" + p->name + "': " + e.what());
        }
      }
      lua_pop(L, 1);
    }
  }
  lua_settop(L, box_idx - 1);
}

}  // namespace hestrel::script
