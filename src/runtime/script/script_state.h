#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "runtime/script/class_info.h"
#include "runtime/script/lua.h"
#include "runtime/script/script_ref.h"
#include "runtime/script/type_registry.h"
#include "runtime/script/value.h"

namespace hestrel::script {

// One Lua interpreter with the bridge installed: the standard libraries, the
// classes of the bound registries in their namespaces, the object table (one
// userdata per live native object) and the references native code holds.
// Main thread only, except that references may be dropped anywhere.
class ScriptState {
 public:
  ScriptState();
  ~ScriptState();
  ScriptState(const ScriptState&) = delete;
  ScriptState& operator=(const ScriptState&) = delete;

  lua_State* lua() const { return L_; }
  // The state a Lua thread belongs to (coroutines included).
  static ScriptState* From(lua_State* L);

  // Installs every class of the registry, bases first. The registry must
  // outlive the state.
  void Bind(const TypeRegistry& registry);
  // Installs one class, or refreshes it after its class was re-opened.
  void BindClass(const ClassInfo& cls);
  bool IsBound(const ClassInfo& cls) const { return bound_.count(&cls) != 0; }

  // Raw members for binders that write their own entry functions. A member
  // of the same name replaces the registered one. Instance getters are
  // called with (self), setters with (self, value); static ones without self.
  void AddFunction(const ClassInfo& cls, std::string_view name, lua_CFunction fn, bool is_static);
  void AddVar(const ClassInfo& cls, std::string_view name, lua_CFunction get, lua_CFunction set, bool is_static);
  // Pushes the class table of a bound class.
  void PushClassTable(const ClassInfo& cls);

  // Runs a chunk; a compile or run error becomes a ScriptError with a traceback.
  void DoString(std::string_view code, std::string_view chunk_name = "=chunk");

  // Dotted lookups from the globals ("Main.Start"); a miss gives an empty reference.
  ScriptFunction GetFunction(std::string_view dotted);
  ScriptTable GetTable(std::string_view dotted);
  // Calls a global function by dotted name with converted arguments: nullopt
  // when there is no such function, else its results. A script error in the
  // call becomes a ScriptError.
  std::optional<std::vector<Value>> CallFunction(std::string_view dotted, std::span<const Value> args);

  // Frees registry slots of references dropped on other threads.
  void ReleasePending();
  // Live reference slots in the registry, to check that nothing leaks.
  int RegistryRefCount() const;
  // Every native object a script still holds, destroyed ones included.
  void ForEachHeldObject(const std::function<void(const ObjectRef&)>& fn);

  const std::shared_ptr<detail::StateLink>& link() const { return link_; }

  // ---- used by the conversions and entry points --------------------------
  struct BoundClass {
    const ClassInfo* cls = nullptr;
    BoundClass* base = nullptr;
    int metatable = LUA_NOREF;
    int methods = LUA_NOREF, getters = LUA_NOREF, setters = LUA_NOREF;
    int statics = LUA_NOREF, static_getters = LUA_NOREF, static_setters = LUA_NOREF;
    int class_table = LUA_NOREF;
  };
  BoundClass* Bound(const ClassInfo* cls) const;
  BoundClass* BoundFor(TypeId type) const;
  BoundClass* BoundForCpp(std::type_index type) const;
  // Every push goes onto `L`, the thread that called: a coroutine has a
  // stack of its own.
  void PushBox(lua_State* L, BoundClass& bc, BoxKind kind, void* ptr, std::shared_ptr<void> keep,
               const void* cache_key);
  void PushEngine(lua_State* L, hestrel::Object* o, TypeId static_type);
  void PushNative(lua_State* L, void* p, BoundClass& bc, std::shared_ptr<void> keep, BoxKind kind);
  void PushValueCopy(lua_State* L, BoundClass& bc, const void* src);
  void PushRef(lua_State* L, const ObjectRef& ref);

  // The message an entry point raises once it has left its C++ scopes.
  std::string& pending_error() { return pending_error_; }

 private:
  void InstallLibraries();
  void LoadIndexFactory();  // the maker of every class's __index
  BoundClass& NewBound(const ClassInfo& cls);
  void FillClass(BoundClass& bc);
  void BindAliases(const BoundClass& bc);
  void PushNamespace(std::string_view path);  // creates missing tables
  void SetClosure(int table_ref, const std::string& name, lua_CFunction fn, const void* up);
  void SetField(int table_ref, std::string_view name, int value_idx);
  // What a dotted path from the globals names, when it is what `Ref` refers
  // to: a function (ScriptFunction) or a table (ScriptTable). Anything else
  // there, nothing, or a class table raising on the name gives an empty Ref.
  template <class Ref>
  Ref FindGlobal(std::string_view dotted);
  ValueSink& SinkFor(const PropertyInfo& p);

  lua_State* L_ = nullptr;
  std::shared_ptr<detail::StateLink> link_;
  int cache_ref_ = LUA_NOREF;          // weak-valued: object address -> userdata
  int index_factory_ref_ = LUA_NOREF;  // makes a class's __index function
  std::unordered_map<const ClassInfo*, std::unique_ptr<BoundClass>> bound_;
  std::unordered_map<TypeId, BoundClass*> by_type_;
  std::unordered_map<std::type_index, BoundClass*> by_cpp_;
  // Moves on whenever a bind changes the class a type stands for.
  std::uint64_t type_generation_ = 1;
  std::unordered_map<const PropertyInfo*, std::unique_ptr<ValueSink>> value_sinks_;
  std::string pending_error_;
};

}  // namespace hestrel::script
