/*
 * Lets scripts add and look up components by passing a class table. Add and Get do the C++ work
 * and report failure through the state's pending error; AddEntry and GetEntry then raise it or
 * push the result. The factories and the registry pointer are shared by all states, and
 * ClassOfTable finds nothing until InstallComponentEntries has set the registry.
 */
#include "runtime/script/component_classes.h"

#include <map>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "runtime/script/script_state.h"

namespace hestrel::script {

namespace {

// A function-local static is built on first use, so AddableComponent also works during static
// initialisation.
std::map<const ClassInfo*, ComponentFactory>& Factories() {
  static std::map<const ClassInfo*, ComponentFactory> factories;
  return factories;
}

const TypeRegistry* g_registry = nullptr;  // main thread

std::string Described(lua_State* L, int idx) {
  if (lua_istable(L, idx)) return "a table that is no registered class";
  return std::string(lua_typename(L, lua_type(L, idx)));
}

// The work of the entries, in a scope of its own: the entries raise only
// once every C++ object here is gone. False with the pending error set.
bool Add(lua_State* L, Component*& made, TypeId& type) {
  ScriptState& state = *ScriptState::From(L);
  try {
    GameObject* go = detail::SelfAt<GameObject>(L, 1);
    const ClassInfo* cls = ClassOfTable(state, L, 2);
    // The receiver is not counted: stack index 2 is the script's argument 1.
    if (!cls) throw ArgError(1, "a component class expected, got " + Described(L, 2));
    auto found = Factories().find(cls);
    if (found == Factories().end()) throw ArgError(1, cls->full_name + " cannot be added from scripts");
    made = found->second(*go);
    type = cls->type;
    return true;
  } catch (const std::exception& error) {
    state.pending_error() = std::string("Engine.GameObject.AddComponent: ") + error.what();
    return false;
  }
}

bool Get(lua_State* L, Component*& found, TypeId& type) {
  ScriptState& state = *ScriptState::From(L);
  try {
    GameObject* go = nullptr;
    // The receiver may be a game object or one of its components, which then stands for the object
    // it sits on.
    if (Box* b = ToBox(L, 1); b && b->cls && b->cls->IsA(TypeIdOf<GameObject>())) {
      go = detail::SelfAt<GameObject>(L, 1);
    } else {
      go = detail::SelfAt<Component>(L, 1)->gameObject();
    }
    if (lua_type(L, 2) == LUA_TSTRING) {
      found = go ? go->GetComponent(lua_tostring(L, 2)) : nullptr;
      // A name brings no ClassInfo along, so the result is typed as plain Component.
      type = TypeIdOf<Component>();
      return true;
    }
    const ClassInfo* cls = ClassOfTable(state, L, 2);
    if (!cls) throw ArgError(1, "a type name or component class expected, got " + Described(L, 2));
    // The first component of exactly that class.
    found = nullptr;
    if (go) {
      for (Component* c : go->GetComponents<Component>()) {
        // Compares the dynamic type, so a component of a derived class does not match its base's
        // table. The null test comes first because typeid on a null pointer's target throws.
        if (c && std::type_index(typeid(*c)) == cls->cpp_type) {
          found = c;
          break;
        }
      }
    }
    type = cls->type;
    return true;
  } catch (const std::exception& error) {
    state.pending_error() = std::string("Engine.GameObject.GetComponent: ") + error.what();
    return false;
  }
}

int AddEntry(lua_State* L) {
  Component* made = nullptr;
  TypeId type = nullptr;
  if (!Add(L, made, type)) return detail::RaisePendingError(L);
  ScriptState::From(L)->PushEngine(L, made, type);
  return 1;
}

int GetEntry(lua_State* L) {
  Component* found = nullptr;
  TypeId type = nullptr;
  if (!Get(L, found, type)) return detail::RaisePendingError(L);
  // Finding nothing is an answer, not an error.
  if (!found) {
    lua_pushnil(L);
    return 1;
  }
  ScriptState::From(L)->PushEngine(L, found, type);
  return 1;
}

}  // namespace

void AddableComponent(const ClassInfo& cls, ComponentFactory make) { Factories()[&cls] = std::move(make); }

// Compares table identity class by class, so an alias works too, being the same table. `idx` must
// not be relative to the top, since the push below would shift it.
const ClassInfo* ClassOfTable(ScriptState& state, lua_State* L, int idx) {
  if (!lua_istable(L, idx) || !g_registry) return nullptr;
  for (const ClassInfo* cls : g_registry->classes()) {
    const ScriptState::BoundClass* bound = state.Bound(cls);
    if (!bound) continue;
    // Onto the caller's own stack: a coroutine has one of its own.
    lua_rawgeti(L, LUA_REGISTRYINDEX, bound->class_table);
    const bool same = lua_rawequal(L, -1, idx) != 0;
    lua_pop(L, 1);
    if (same) return cls;
  }
  return nullptr;
}

Component* AddComponentOf(GameObject& go, const ClassInfo& cls) {
  auto found = Factories().find(&cls);
  return found == Factories().end() ? nullptr : found->second(go);
}

// Keeps the registry's address, so the registry must outlive later lookups; a second call replaces
// it for every state. Classes the registry lacks are skipped.
void InstallComponentEntries(ScriptState& state, const TypeRegistry& registry) {
  g_registry = &registry;
  if (const ClassInfo* go = registry.Find("Engine.GameObject")) {
    state.AddFunction(*go, "AddComponent", AddEntry, false);
    state.AddFunction(*go, "GetComponent", GetEntry, false);
  }
  if (const ClassInfo* component = registry.Find("Engine.Component")) {
    state.AddFunction(*component, "GetComponent", GetEntry, false);
  }
}

}  // namespace hestrel::script
