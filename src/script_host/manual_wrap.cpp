/*
 * Adds hand-written members to bound script classes and gives them helpers for reading arguments
 * and returning results. BeginClass selects a class, RegFunction and RegVar wrap each native
 * function in a TryCatch trampoline and add it to the current interpreter, and EndClass closes the
 * class. Register records these members the first time and replays the record for later
 * interpreters. During a call the helpers work on TryCatch::L and report bad arguments by throwing
 * C++ exceptions. The binder state, the interpreter pointer and the current call are static, so
 * only one registration or call can be set up at a time.
 */
#include "script_host/manual_wrap.h"

#include <stdexcept>
#include <utility>

#include "runtime/core/transform.h"
#include "runtime/toolkit/input_field.h"
#include "runtime/toolkit/pointer_event_listener.h"
#include "runtime/toolkit/text.h"

namespace hestrel {

namespace {

// One member handed to an interpreter: what a later interpreter gets again.
struct Registered {
  // The type id is kept rather than a ClassInfo pointer, because replay takes the ClassInfo from
  // the new interpreter's own binding.
  script::TypeId type;
  std::string name;
  lua_CFunction get;  // the function, or the getter of an accessor
  lua_CFunction set;  // the setter of an accessor
  bool isStatic;
  bool isVar;
};

struct BinderState {
  const script::ClassInfo* current = nullptr;
  std::vector<Registered>* record = nullptr;  // while Register makes its members
};

BinderState& Binder() {
  static BinderState state;
  return state;
}

// Reads that never raise a Lua error: a value of the wrong kind throws, and
// the trampoline turns that into its log line.
void ExpectType(lua_State* L, int i, int type, const char* wanted) {
  if (lua_type(L, i) != type)
    throw std::runtime_error(std::string(wanted) + " expected, got " + luaL_typename(L, i));
}

script::ScriptState& State() {
  // `lua` is null before the first Register and after the LuaManager that owns the interpreter has
  // closed it.
  if (!ManualWrap::lua) throw std::runtime_error("the manual binder has no interpreter");
  return *ManualWrap::lua;
}

}  // namespace

namespace manual_wrap_detail {
void ThrowNoReceiver(const char* wanted) { throw std::runtime_error(std::string(wanted) + " expected as the receiver"); }
void ThrowNotNumber(lua_State* L, int i) {
  throw std::runtime_error(std::string("number expected, got ") + luaL_typename(L, i));
}
void ThrowNotObjectReceiver(lua_State* L) {
  throw std::runtime_error(std::string("object expected as the receiver, got ") + luaL_typename(L, 1));
}
}  // namespace manual_wrap_detail

script::ScriptState* ManualWrap::lua = nullptr;

ManualWrap::TextureLoader& ManualWrap::textureLoader() {
  static TextureLoader loader;
  return loader;
}

// ---- classes and members ------------------------------------------------------

void ManualWrap::BeginClass(const script::ClassInfo& type) {
  // Only the address is stored, so `type` must stay alive until EndClass.
  Binder().current = &type;
  TryCatch::classType = type.full_name;
}

void ManualWrap::EndClass() { Binder().current = nullptr; }

void ManualWrap::RegFunction(const std::string& name, ManualFunction fn, bool isStatic) {
  const script::ClassInfo* cls = Binder().current;
  if (!cls) throw std::logic_error("RegFunction outside a class");
  TryCatch& entry = TryCatch::Create(std::move(fn), name, isStatic);
  // A member without a trampoline is recorded as well; here and in the replay a null function is
  // simply not added.
  if (auto* record = Binder().record) record->push_back({cls->type, name, entry.luaCsFunc, nullptr, isStatic, false});
  if (entry.luaCsFunc) State().AddFunction(*cls, name, entry.luaCsFunc, isStatic);
}

void ManualWrap::RegVar(const std::string& name, ManualFunction get, ManualFunction set, bool isStatic) {
  const script::ClassInfo* cls = Binder().current;
  if (!cls) throw std::logic_error("RegVar outside a class");
  // An empty accessor takes no trampoline and is passed on as null.
  lua_CFunction getter = get ? TryCatch::Create(std::move(get), name, isStatic).luaCsFunc : nullptr;
  lua_CFunction setter = set ? TryCatch::Create(std::move(set), name, isStatic).luaCsFunc : nullptr;
  if (auto* record = Binder().record) record->push_back({cls->type, name, getter, setter, isStatic, true});
  if (getter || setter) State().AddVar(*cls, name, getter, setter, isStatic);
}

void ManualWrap::Register(script::ScriptState& L) {
  // Set first, because the Reg functions reach the interpreter through State().
  lua = &L;
  static std::vector<Registered> members;
  // The first of our entries; gone when the pool was reset (between tests),
  // and then the members are made anew.
  static const TryCatch* first = nullptr;
  static std::size_t firstIndex = 0;
  const auto& pool = TryCatch::list();
  // The index alone is not enough: a pool that was reset and refilled may have an entry there, but
  // not the same one. For an emptied pool with firstIndex 0, the test 0 < 0 fails and the members
  // are made again.
  const bool made = first && firstIndex < pool.size() && pool[firstIndex].get() == first;
  if (!made) {
    members.clear();
    // The size before registration is the index of the first new entry: with 3 entries in the
    // pool, ours start at 3.
    firstIndex = pool.size();
    // Stays null until RegisterMembers succeeds, so after a failure the next call starts over
    // instead of replaying a partial record.
    first = nullptr;
    Binder().record = &members;
    try {
      manual_wrap_detail::RegisterMembers();
      if (firstIndex < pool.size()) first = pool[firstIndex].get();
    } catch (...) {
      Binder().record = nullptr;
      // The exception may have come from between BeginClass and EndClass, so the open class is
      // closed here.
      EndClass();
      throw;
    }
    Binder().record = nullptr;
    // No replay is needed, since RegFunction and RegVar have already added the members to `L`.
    return;
  }
  for (const Registered& m : members) {
    const script::ScriptState::BoundClass* bound = L.BoundFor(m.type);
    if (!bound) throw script::ScriptError("the manual binder's class of '" + m.name + "' is not bound");
    const script::ClassInfo* cls = bound->cls;
    if (m.isVar) {
      if (m.get || m.set) L.AddVar(*cls, m.name, m.get, m.set, m.isStatic);
    } else if (m.get) {
      L.AddFunction(*cls, m.name, m.get, m.isStatic);
    }
  }
}

// ---- reading the call --------------------------------------------------------

int ManualWrap::ArgsCount() { return lua_gettop(TryCatch::L); }

void ManualWrap::OutValue(const script::Value& value) {
  script::PushValue(TryCatch::L, value);
  // Must match the number of values pushed.
  TryCatch::ret = 1;
}

script::ObjectRef ManualWrap::Vobject(int i) {
  if (const script::Box* box = script::ToBox(TryCatch::L, i)) return script::RefFromBox(box);
  // Nil is a valid argument and gives an empty reference; anything else that is not a box throws.
  if (lua_isnil(TryCatch::L, i)) return {};
  throw std::runtime_error(std::string("object expected, got ") + luaL_typename(TryCatch::L, i));
}

std::string ManualWrap::Vstring(int i) {
  lua_State* L = TryCatch::L;
  if (lua_isnil(L, i)) return {};
  // A number is accepted, and lua_tolstring then converts it to a string in its stack slot.
  if (!lua_isstring(L, i)) throw std::runtime_error(std::string("string expected, got ") + luaL_typename(L, i));
  std::size_t n = 0;
  const char* s = lua_tolstring(L, i, &n);
  // Built with the length, so embedded zero bytes are kept.
  return {s, n};
}

bool ManualWrap::Vbool(int i) {
  // The type must match exactly: nil throws instead of reading as false.
  ExpectType(TryCatch::L, i, LUA_TBOOLEAN, "boolean");
  return lua_toboolean(TryCatch::L, i) != 0;
}

script::ScriptFunction ManualWrap::Vfunction(int i) {
  ExpectType(TryCatch::L, i, LUA_TFUNCTION, "function");
  return script::ScriptFunction(TryCatch::L, i);
}

// ---- the transform helpers ---------------------------------------------------

Transform* ManualWrap::Transform_Child_Param(int n) {
  Transform* self = Self<Transform>();
  lua_State* L = TryCatch::L;
  // For n = 1, receiver and one string are 2 values, not more than 2, so the string is the
  // member's own argument and the receiver is returned. Receiver, path and value are 3, so the
  // string is a path. lua_type is used because lua_isstring would also take a number for a path.
  if (lua_gettop(L) > n + 1 && lua_type(L, 2) == LUA_TSTRING) {
    std::size_t len = 0;
    const char* path = lua_tolstring(L, 2, &len);
    if (len > 0) return self->Find(std::string_view(path, len));
  }
  return self;
}

PointerEventListener* ManualWrap::Transform_PointerEventListener() {
  Component* self = Self<Component>();
  GameObject* go = self->gameObject();
  if (!go) throw std::runtime_error("the component has no object");
  // Looked up before adding, so repeated calls on one object share a listener.
  auto* listener = go->GetComponent<PointerEventListener>();
  return listener ? listener : go->AddComponent<PointerEventListener>();
}

std::string ManualWrap::Transform_Text(const std::optional<std::string>& value) {
  Transform* target = Transform_Child();
  // Null means that a path was given and Find found nothing; a bad receiver has already thrown in
  // Self.
  if (!target) throw std::runtime_error("no object at the child path");
  if (Text* label = target->GetComponent<Text>()) {
    if (!value) return label->text();
    label->set_text(*value);
  } else if (InputField* field = target->GetComponent<InputField>()) {
    if (!value) return field->text();
    field->set_text(*value);
  }
  return "";
}

}  // namespace hestrel
