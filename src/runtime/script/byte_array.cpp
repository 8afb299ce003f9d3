/*
 * Shows a byte vector to Lua as an array with positions from 1, and converts between Lua tables,
 * script values and bytes. A private registry describes the class; InstallByteArray binds it to a
 * script state and wraps its index metamethods, so that number keys reach the bytes and other keys
 * go on to the class's own lookup. An object counts as a byte array when its class pointer equals
 * the one TheClass returns.
 */
#include "runtime/script/byte_array.h"

#include <string_view>

#include "runtime/script/convert.h"
#include "runtime/script/script_state.h"
#include "runtime/script/type_registry.h"

namespace hestrel::script {

namespace {

const TypeRegistry& Registry() {
  static TypeRegistry registry;
  // Initialising this static runs the registration once, however often the function is called.
  static const bool registered = [] {
    registry.Class<ByteArray>("Engine.ByteArray")
        .Constructor([](std::string_view s) { return std::make_shared<ByteArray>(ByteArray{{s.begin(), s.end()}}); })
        .Property("Length", [](const ByteArray& b) { return static_cast<double>(b.data.size()); })
        .Method("ToBinaryString", [](const ByteArray& b) {
          // The explicit length keeps zero bytes, at which a C string would end.
          return std::string(reinterpret_cast<const char*>(b.data.data()), b.data.size());
        });
    return true;
  }();
  (void)registered;
  return registry;
}

const ClassInfo* TheClass() {
  static const ClassInfo* cls = Registry().FindType(TypeIdOf<ByteArray>());
  return cls;
}

ByteArray* Self(lua_State* L) {
  Box* b = ToBox(L, 1);
  // The class is compared before the cast, since ptr carries no type of its own; any other value
  // gives null.
  return b && b->cls == TheClass() ? static_cast<ByteArray*>(b->ptr) : nullptr;
}

// A position 1..n from the key at 2, or 0 when the key is no whole number
// in range.
std::size_t Position(lua_State* L, std::size_t n) {
  const lua_Number d = lua_tonumber(L, 2);
  // Written as a negation so that NaN, which fails every comparison, also gives 0. The range is
  // tested before the cast below, which is undefined for a value that does not fit.
  if (!(d >= 1 && d <= static_cast<lua_Number>(n))) return 0;
  const auto i = static_cast<std::size_t>(d);
  // The cast drops the fraction: 2.5 becomes 2, differs from the key and gives 0, while 2.0 gives
  // 2.
  return static_cast<lua_Number>(i) == d ? i : 0;
}

// No C++ object lives in these frames, so the Lua errors unwind nothing.

// Hands a key that is no number to the class's own metamethod (upvalue 1)
// with the `n` arguments; false for a number key.
bool ForwardedToClass(lua_State* L, int n, int results) {
  // Tests the actual type, so the string "1" goes to the class and is not taken as a position.
  if (lua_type(L, 2) == LUA_TNUMBER) return false;
  lua_pushvalue(L, lua_upvalueindex(1));
  // lua_call wants the function below its arguments: object, key becomes function, object, key.
  lua_insert(L, 1);
  lua_call(L, n, results);
  return true;
}

// The array and the position the number key at 2 names; raises when it is
// out of range.
ByteArray* At(lua_State* L, std::size_t& i) {
  ByteArray* self = Self(L);
  // A wrong object also gives position 0 and so raises; luaL_error does not return, so callers can
  // use the result without a null check.
  i = self ? Position(L, self->data.size()) : 0;
  if (!i)
    luaL_error(L, "byte array index %f out of range 1..%d", lua_tonumber(L, 2),
               self ? static_cast<int>(self->data.size()) : 0);
  return self;
}

int Index(lua_State* L) {
  if (ForwardedToClass(L, 2, 1)) return 1;
  std::size_t i = 0;
  ByteArray* self = At(L, i);
  // Position 1 in the script is element 0 of the vector.
  lua_pushinteger(L, self->data[i - 1]);
  return 1;
}

int NewIndex(lua_State* L) {
  if (ForwardedToClass(L, 3, 0)) return 0;
  std::size_t i = 0;
  ByteArray* self = At(L, i);
  const lua_Number v = lua_tonumber(L, 3);
  // The type test rejects numeric strings, which lua_tonumber would convert. The range test comes
  // before the cast to int and rejects NaN too; 7.5 fails the last comparison.
  if (lua_type(L, 3) != LUA_TNUMBER || !(v >= 0 && v <= 255) || static_cast<lua_Number>(static_cast<int>(v)) != v)
    return luaL_error(L, "a byte array holds whole numbers 0..255, got %s",
                      lua_tostring(L, 3) ? lua_tostring(L, 3) : luaL_typename(L, 3));
  self->data[i - 1] = static_cast<std::uint8_t>(v);
  return 0;
}

int Len(lua_State* L) {
  ByteArray* self = Self(L);
  lua_pushinteger(L, self ? static_cast<lua_Integer>(self->data.size()) : 0);
  return 1;
}

// Wraps the metamethod `name` of the metatable at the top with `fn`, which
// gets the previous one as its upvalue.
void Wrap(lua_State* L, const char* name, lua_CFunction fn) {
  lua_getfield(L, -1, name);
  // The closure takes the old metamethod off the stack, so the metatable is at -2 again for the
  // store.
  lua_pushcclosure(L, fn, 1);
  lua_setfield(L, -2, name);
}

}  // namespace

bool IsByteArrayClass(const ClassInfo* cls) { return cls && cls == TheClass(); }

// The result points into the object itself, so it must not be used after that object is gone.
const std::vector<std::uint8_t>* ByteArrayAt(lua_State* L, int idx) {
  Box* b = ToBox(L, idx);
  return b && b->cls == TheClass() ? &static_cast<ByteArray*>(b->ptr)->data : nullptr;
}

const std::vector<std::uint8_t>* ByteArrayIn(const Value& v) {
  const ObjectRef* r = v.get_if<ObjectRef>();
  return r && r->cls == TheClass() ? &static_cast<ByteArray*>(r->ptr)->data : nullptr;
}

std::vector<std::uint8_t> BytesFromTable(lua_State* L, int idx) {
  // Made absolute because the pushes below move the top: with 3 values on the stack, -1 becomes 3.
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  std::vector<std::uint8_t> out(lua_objlen(L, idx));
  for (std::size_t i = 0; i < out.size(); ++i) {
    lua_rawgeti(L, idx, static_cast<int>(i + 1));
    const lua_Number d = lua_tonumber(L, -1);
    const bool ok = lua_type(L, -1) == LUA_TNUMBER && d >= 0 && d <= 255 && d == static_cast<lua_Number>(static_cast<int>(d));
    // Popped before the throw, so the stack is balanced on both paths.
    lua_pop(L, 1);
    if (!ok) throw ArgError(idx, "element " + std::to_string(i + 1) + ": a byte 0..255 expected");
    out[i] = static_cast<std::uint8_t>(d);
  }
  return out;
}

void PushByteArray(lua_State* L, std::vector<std::uint8_t> bytes) {
  auto array = std::make_shared<ByteArray>(ByteArray{std::move(bytes)});
  // The shared_ptr<void> shares ownership with `array`, so the object can outlive this function.
  PushNativeObject(L, array.get(), TypeIdOf<ByteArray>(), std::shared_ptr<void>(array, array.get()), BoxKind::Shared);
}

Value ByteArrayValue(std::vector<std::uint8_t> bytes) {
  auto array = std::make_shared<ByteArray>(ByteArray{std::move(bytes)});
  return Value(ObjectRef{TheClass(), array.get(), std::shared_ptr<void>(array, array.get()), BoxKind::Shared});
}

namespace detail {

void InstallByteArray(ScriptState& state) {
  const ClassInfo* cls = TheClass();
  // Binding comes first: the metatable fetched below belongs to the bound class, and Wrap needs
  // the metamethods already in it.
  state.BindClass(*cls);
  lua_State* L = state.lua();
  lua_rawgeti(L, LUA_REGISTRYINDEX, state.Bound(cls)->metatable);
  Wrap(L, "__index", Index);
  Wrap(L, "__newindex", NewIndex);
  lua_pushcfunction(L, Len);
  lua_setfield(L, -2, "__len");
  lua_pop(L, 1);
}

}  // namespace detail

}  // namespace hestrel::script
