// RegisterClass, GetType and LuaToParams: scripts reach a class of the type
// registry by name as the table "Cs_" + name, every member a trampoline
// that converts its arguments the binder's way (plain numbers are doubles;
// {"int", 3} and the other typed tables give the native widths) and picks
// the overload by the registry's fit rule.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/util.h"
#include "runtime/core/unicode.h"
#include "script_host/exported_classes.h"
#include "script_host/manual_wrap.h"

namespace hestrel {

namespace {

using script::Value;

// Both the registries and the class infos are borrowed pointers, so whatever is added here must
// outlive the lookups. The map is keyed by dotted class name.
struct Lookup {
  std::vector<const script::TypeRegistry*> libraries;
  std::unordered_map<std::string, const script::ClassInfo*> map;  // misses too
};

// Built on first use and shared by AddLibrary and GetType for the life of the process; no lock
// guards it.
Lookup& Types() {
  static Lookup lookup;
  return lookup;
}

// Reads the top of the stack and leaves it there. lua_isnumber also accepts a numeric string, so
// "12" passes as 12.
double Number(lua_State* L) {
  if (!lua_isnumber(L, -1)) throw std::runtime_error(std::string("number expected, got ") + luaL_typename(L, -1));
  return lua_tonumber(L, -1);
}

// The type argument sets the native width the overload rule will see. The value arrives as a
// double, so for the 64-bit words whole numbers are exact only up to 2^53.
template <class I>
LuaToParamFunc Integer() {
  return [](lua_State* L) { return Value(script::NumberToInteger<I>(Number(L), -1)); };
}

// The view points into Lua's own string, so it must be used or copied before that value is popped.
// Unlike Number it is strict about the type, because lua_tolstring would turn a number into a
// string in place. The length comes from Lua, so embedded zeros survive.
std::string_view Chars(lua_State* L) {
  if (lua_type(L, -1) != LUA_TSTRING) throw std::runtime_error(std::string("string expected, got ") + luaL_typename(L, -1));
  std::size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  return {s, n};
}

Value Bytes(lua_State* L) { return Value(script::Convert<script::ScriptBytes>::Get(L, lua_gettop(L))); }

Value CharArray(lua_State* L) {
  script::TypedArray a;
  // One item per UTF-16 unit, not per character: U+1F600 becomes the two items 0xD83D and 0xDE00.
  for (char16_t unit : unicode::Utf8ToUtf16(Chars(L))) a.items.emplace_back(static_cast<std::uint16_t>(unit));
  return Value(std::move(a));
}

Value StringArray(lua_State* L) {
  if (lua_type(L, -1) != LUA_TTABLE) throw std::runtime_error(std::string("table expected, got ") + luaL_typename(L, -1));
  script::TypedArray a;
  // An absolute index, because each element pushed below moves what -1 refers to.
  const int table = lua_gettop(L);
  for (int i = 1, n = static_cast<int>(lua_objlen(L, table)); i <= n; ++i) {
    lua_rawgeti(L, table, i);
    if (lua_type(L, -1) != LUA_TSTRING) {
      lua_pop(L, 1);
      throw std::runtime_error("string array: element " + std::to_string(i) + " is no string");
    }
    // The copy has to be made before the pop, as Chars only gives a view.
    a.items.emplace_back(std::string(Chars(L)));
    lua_pop(L, 1);
  }
  return Value(std::move(a));
}

// {"Full.Class.Name[]", {...}}: the elements as objects of that class.
Value TypedArrayOf(lua_State* L, std::string_view typeName) {
  // Drops the trailing "[]", so "Game.Item[]" looks up "Game.Item". Param calls this only for
  // words longer than those two characters.
  const script::ClassInfo* element = ManualWrap::GetType(typeName.substr(0, typeName.size() - 2));
  if (!element) throw std::runtime_error("unknown array type '" + std::string(typeName) + "'");
  if (lua_type(L, -1) != LUA_TTABLE) throw std::runtime_error(std::string("table expected, got ") + luaL_typename(L, -1));
  script::TypedArray a;
  // Set before the loop, so an empty table still gives an array that knows its element class.
  a.element = element;
  const int table = lua_gettop(L);
  for (int i = 1, n = static_cast<int>(lua_objlen(L, table)); i <= n; ++i) {
    lua_rawgeti(L, table, i);
    Value item = script::ToValue(L, -1);
    lua_pop(L, 1);
    // `ref` points into `item`, so the check must be finished before the item is moved into the
    // array. IsA lets derived classes through; a number, nil or plain table is refused.
    const script::ObjectRef* ref = item.get_if<script::ObjectRef>();
    if (!ref || !ref->cls || !ref->cls->IsA(element->type))
      throw std::runtime_error(std::string(typeName) + ": element " + std::to_string(i) + " is no " + element->full_name);
    a.items.push_back(std::move(item));
  }
  return Value(std::move(a));
}

// One argument at `i`: a typed argument table, or the general conversion.
Value Param(lua_State* L, int i) {
  // A table counts as typed as soon as its first element is a string, so {"a", "b"} is not
  // converted as a list but fails with the unknown type word 'a'. A table that starts with
  // something else falls through to the general conversion.
  if (lua_type(L, i) == LUA_TTABLE) {
    lua_rawgeti(L, i, 1);
    if (lua_type(L, -1) == LUA_TSTRING) {
      // Copied, since the string is popped on the next line while the word is still needed for the
      // lookup and the error text.
      const std::string word(Chars(L));
      lua_pop(L, 1);
      const bool array = word.size() > 2 && word.ends_with("[]");
      const LuaToParamFunc* convert = array ? nullptr : ManualWrap::FindParam(word);
      if (!array && !convert) throw std::runtime_error("unknown type word '" + word + "'");
      // The converters read their value from the top of the stack, so element 2 must stay there
      // until the conversion returns. If it is missing, nil is pushed and the converter sees that.
      lua_rawgeti(L, i, 2);
      Value v = array ? TypedArrayOf(L, word) : (*convert)(L);
      lua_pop(L, 1);
      return v;
    }
    lua_pop(L, 1);
  }
  return script::ToValue(L, i);
}

// Turns "no arguments" into an empty list, so that overloads without parameters can be matched
// like the others.
std::vector<Value> Params(int start) {
  std::optional<std::vector<Value>> args = ManualWrap::LuaToParams(start);
  return args ? std::move(*args) : std::vector<Value>{};
}

std::string Kinds(const std::vector<Value>& args) {
  std::string out = "(";
  for (std::size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + script::KindName(args[i]);
  return out + ")";
}

// Turns a failed match into an error that lists the argument kinds, which tells a script writer
// when a typed table is needed.
const script::OverloadInfo& Pick(const script::MethodInfo& m, const std::vector<Value>& args) {
  if (const script::OverloadInfo* o = script::PickOverload(m, args)) return *o;
  throw std::runtime_error("no overload of '" + m.full_name + "' takes " + Kinds(args));
}

// The receiver of an instance member, as a reference the invokers take.
script::ObjectRef ReceiverRef() {
  const script::Box* box = script::ToBox(TryCatch::L, 1);
  if (!box) throw std::runtime_error(std::string("object expected as the receiver, got ") + luaL_typename(TryCatch::L, 1));
  return script::RefFromBox(box);
}

// A void overload puts nothing out, not even nil.
void PushResult(const script::OverloadInfo& o, const Value& result) {
  if (o.result.kind != script::ParamKind::Void) ManualWrap::OutValue(result);
}

// The trampoline keeps a reference to `m`, so the class info must live as long as scripts can call
// it.
void RegisterMethod(const script::MethodInfo& m) {
  ManualWrap::RegFunction(
      m.name,
      [&m](TryCatchInfo&) {
        // Cs_X.F(a) has its first argument at 1; obj:F(a) has the receiver at 1 and its first
        // argument at 2.
        const std::vector<Value> args = Params(m.is_static ? 1 : 2);
        const script::OverloadInfo& o = Pick(m, args);
        if (m.is_static) {
          PushResult(o, o.values(o, nullptr, args));
        } else {
          const script::ObjectRef self = ReceiverRef();
          PushResult(o, o.values(o, &self, args));
        }
      },
      m.is_static);
}

// The value a setter stores: the last one on the stack, converted.
Value LastValue() { return Params(lua_gettop(TryCatch::L)).back(); }

void RegisterProperty(const script::PropertyInfo& p) {
  ManualFunction get, set;
  // An accessor the registry lacks stays an empty function, which is how RegVar is told that the
  // property cannot be read or written.
  if (p.value_get) {
    get = [&p](TryCatchInfo&) {
      if (p.is_static) {
        ManualWrap::OutValue(p.value_get(p, nullptr));
      } else {
        const script::ObjectRef self = ReceiverRef();
        ManualWrap::OutValue(p.value_get(p, &self));
      }
    };
  }
  if (p.value_set) {
    set = [&p](TryCatchInfo&) {
      // Converted before the receiver is looked at, so a bad value is reported first.
      const Value v = LastValue();
      if (p.is_static) {
        p.value_set(p, nullptr, v);
      } else {
        const script::ObjectRef self = ReceiverRef();
        p.value_set(p, &self, v);
      }
    };
  }
  ManualWrap::RegVar(p.name, std::move(get), std::move(set), p.is_static);
}

// Puts `fn` under `key` in the metatable of the table or userdata metatable
// at the top of the stack (popped).
void SetMeta(lua_State* L, const char* key, lua_CFunction fn) {
  if (fn) {
    lua_pushcfunction(L, fn);
    lua_setfield(L, -2, key);
  }
  // Pops even when `fn` is null, so callers can count on the stack being one shorter.
  lua_pop(L, 1);
}

}  // namespace

namespace manual_wrap_detail {
const script::ClassInfo& RequireClass(script::TypeId t, const char* what) {
  // A missing interpreter and an unbound class end in the same error, so the class has to be bound
  // before members are added to it.
  script::ScriptState::BoundClass* bound = ManualWrap::lua ? ManualWrap::lua->BoundFor(t) : nullptr;
  if (!bound) throw script::ScriptError(std::string("the manual binder needs the class ") + what + " bound");
  return *bound->cls;
}
}  // namespace manual_wrap_detail

const std::vector<std::pair<std::string, LuaToParamFunc>>& ManualWrap::paramMap() {
  // Param rejects a word that is not listed here. "float" narrows the number so that the overload
  // rule sees a float and not a double.
  static const std::vector<std::pair<std::string, LuaToParamFunc>> map = {
      {"int", Integer<std::int32_t>()},
      {"uint", Integer<std::uint32_t>()},
      {"double", [](lua_State* L) { return Value(Number(L)); }},
      {"float", [](lua_State* L) { return Value(static_cast<float>(Number(L))); }},
      {"short", Integer<std::int16_t>()},
      {"ushort", Integer<std::uint16_t>()},
      {"long", Integer<std::int64_t>()},
      {"ulong", Integer<std::uint64_t>()},
      {"byte", Integer<std::uint8_t>()},
      {"byteBuffer", &Bytes},
      {"charBuffer", &CharArray},
      {"stringArray", &StringArray},
      {"LuaByteBuffer", &Bytes},
  };
  return map;
}

// The pointer leads into the static list, so it stays valid after the call.
const LuaToParamFunc* ManualWrap::FindParam(std::string_view key) {
  for (const auto& [word, convert] : paramMap())
    if (word == key) return &convert;
  return nullptr;
}

std::optional<std::vector<Value>> ManualWrap::LuaToParams(int start) {
  // With three arguments and start 2 the count is 2, for indices 2 and 3. A start beyond the last
  // argument gives nullopt, not an empty list.
  const int count = ArgsCount() - start + 1;
  if (count < 1) return std::nullopt;
  std::vector<Value> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = start; i <= ArgsCount(); ++i) out.push_back(Param(TryCatch::L, i));
  return out;
}

void ManualWrap::AddLibrary(const script::TypeRegistry& library) { Types().libraries.push_back(&library); }

const script::ClassInfo* ManualWrap::GetType(std::string_view name) {
  Lookup& types = Types();
  const std::string key(name);
  // A remembered miss is returned as null without another search, so a library must be added
  // before a name it supplies is first asked for.
  if (auto it = types.map.find(key); it != types.map.end()) return it->second;
  // The exported classes win over a library class of the same name, and among libraries the one
  // added first wins.
  const script::ClassInfo* found = ExportedClasses().Find(key);
  for (std::size_t i = 0; !found && i < types.libraries.size(); ++i) found = types.libraries[i]->Find(key);
  types.map.emplace(key, found);
  return found;
}

void ManualWrap::RegisterClass(std::string name) {
  // "Game_UI_Panel" is looked up as "Game.UI.Panel" but published as Cs_Game_UI_Panel. Every
  // underscore becomes a dot, so a class name that itself contains one cannot be found this way.
  std::string lookup = name;
  for (char& c : lookup)
    if (c == '_') c = '.';
  const script::ClassInfo* cls = GetType(lookup);
  if (!cls || !lua) return;
  script::ScriptState& state = *lua;
  Util::Log("register class " + name);
  if (!state.IsBound(*cls)) state.BindClass(*cls);
  lua_State* L = state.lua();

  // The RegFunction and RegVar calls up to EndClass belong to this class, so nothing in between
  // may open another one.
  BeginClass(*cls);
  const script::MethodInfo& ctors = cls->ctors;
  ManualFunction make = [&ctors](TryCatchInfo&) {
    // Starts at 2 because __call passes the class table first: Cs_X(3) has the 3 at index 2. New
    // shares this function and therefore needs the colon form, Cs_X:New(3).
    const std::vector<Value> args = Params(2);
    const script::OverloadInfo& o = Pick(ctors, args);
    OutValue(o.values(o, nullptr, args));
  };
  TryCatch& call = TryCatch::Create(make, "__call", true);
  state.PushClassTable(*cls);
  // lua_getmetatable pushes nothing when there is no metatable. SetMeta pops the one it was given,
  // and the pop after it removes the class table.
  if (lua_getmetatable(L, -1)) SetMeta(L, "__call", call.luaCsFunc);
  lua_pop(L, 1);
  // The function is moved away here, so this must stay after the __call trampoline is made from
  // it.
  RegFunction("New", std::move(make), true);

  for (const auto& m : cls->methods)
    if (!m->overloads.empty()) RegisterMethod(*m);
  for (const auto& p : cls->properties)
    if (p->is_field) RegisterProperty(*p);
  for (const auto& p : cls->properties)
    if (!p->is_field) RegisterProperty(*p);

  const std::string fullName = cls->full_name;
  // Gives the class name for whichever object is asked; the receiver is not read.
  TryCatch& toString = TryCatch::Create([fullName](TryCatchInfo&) { Out(fullName); }, "__tostring", false);
  if (script::ScriptState::BoundClass* bc = state.Bound(cls)) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, bc->metatable);
    SetMeta(L, "__tostring", toString.luaCsFunc);
  }
  EndClass();

  const std::string global = "Cs_" + name;
  lua_pushlstring(L, global.data(), global.size());
  state.PushClassTable(*cls);
  // A raw write, so a __newindex on the globals table is not run. It takes the key and the class
  // table off the stack.
  lua_rawset(L, LUA_GLOBALSINDEX);
}

}  // namespace hestrel
