/*
 * Records the classes that scripts can use and finds them by name, by alias or by C++ type.
 * NewClass creates a ClassInfo and files it under its name, and Index then files it by type, both
 * in the registry and in a process-wide index guarded by a mutex. ClassOf and ClassOfCpp answer
 * from that shared index without needing a registry, and a registry's destructor takes its entries
 * out again. The functions in detail fill a class with aliases, members and overloads, and replace
 * old members when a class is re-opened.
 */
#include "runtime/script/type_registry.h"

#include <mutex>
#include <stdexcept>

namespace hestrel::script {

namespace {

// Classes by C++ type for the whole process, so conversions outside any state
// (results of the reflection invokers, error texts) find a class's name.
// Every live registry's entry is kept, newest last: the newest answers, and
// a registry that goes takes only its own entries with it.
struct GlobalIndex {
  // Guards both maps. Newest, Add and Remove do not lock, so their callers hold it.
  std::mutex mutex;
  std::unordered_map<TypeId, std::vector<const ClassInfo*>> by_type;
  std::unordered_map<std::type_index, std::vector<const ClassInfo*>> by_cpp;
};

GlobalIndex& Global() {
  static GlobalIndex index;
  return index;
}

template <class Map, class Key>
const ClassInfo* Newest(const Map& map, const Key& key) {
  auto it = map.find(key);
  return it == map.end() || it->second.empty() ? nullptr : it->second.back();
}

template <class Map, class Key>
void Add(Map& map, const Key& key, const ClassInfo* info) {
  auto& list = map[key];
  // Erasing first avoids duplicates and makes a class that is indexed again the newest: adding A
  // to [A, B] gives [B, A].
  std::erase(list, info);
  list.push_back(info);
}

template <class Map, class Key>
void Remove(Map& map, const Key& key, const ClassInfo* info) {
  auto it = map.find(key);
  if (it == map.end()) return;
  // Removing B from [A, B] lets A answer again; a key goes once its list is empty.
  std::erase(it->second, info);
  if (it->second.empty()) map.erase(it);
}

}  // namespace

// The lock covers the lookup only. The result belongs to its registry and is valid as long as that
// registry lives.
const ClassInfo* ClassOf(TypeId t) {
  GlobalIndex& g = Global();
  std::lock_guard lock(g.mutex);
  return Newest(g.by_type, t);
}

const ClassInfo* ClassOfCpp(std::type_index t) {
  GlobalIndex& g = Global();
  std::lock_guard lock(g.mutex);
  return Newest(g.by_cpp, t);
}

std::string ClassNameOf(TypeId t) {
  const ClassInfo* c = ClassOf(t);
  return c ? c->full_name : "native object";
}

TypeRegistry::~TypeRegistry() {
  // This body runs before the members are destroyed, so the ClassInfo objects can still be read
  // here.
  GlobalIndex& g = Global();
  std::lock_guard lock(g.mutex);
  for (auto& [type, info] : by_type_) {
    Remove(g.by_type, type, info);
    Remove(g.by_cpp, info->cpp_type, info);
  }
}

ClassInfo& TypeRegistry::NewClass(std::string full_name, TypeId type, std::type_index cpp, ClassKind kind) {
  auto info = std::make_unique<ClassInfo>();
  info->full_name = std::move(full_name);
  // "UI.Panel" gets the short name "Panel" and the constructor name "UI.Panel.New"; a name without
  // a dot is used whole.
  auto dot = info->full_name.rfind('.');
  info->name = dot == std::string::npos ? info->full_name : info->full_name.substr(dot + 1);
  info->kind = kind;
  info->type = type;
  info->cpp_type = cpp;
  info->ctors.name = "New";
  info->ctors.full_name = info->full_name + ".New";
  info->ctors.owner = info.get();
  info->ctors.is_static = true;
  info->ctors.is_ctor = true;
  ClassInfo& ref = *info;
  owned_.push_back(std::move(info));
  order_.push_back(&ref);
  // A class of its own takes its name back from another class's alias.
  if (auto it = by_name_.find(ref.full_name); it != by_name_.end()) std::erase(it->second->aliases, ref.full_name);
  // This replaces the entry of an alias, so the alias has to be taken off its class before this
  // line.
  by_name_[ref.full_name] = &ref;
  return ref;
}

void TypeRegistry::Index(ClassInfo& info) {
  // Static classes have no type of their own and all share typeid(StaticOnly), so indexing them
  // would mix them up.
  if (!info.type) return;
  by_type_[info.type] = &info;
  GlobalIndex& g = Global();
  std::lock_guard lock(g.mutex);
  Add(g.by_type, info.type, &info);
  Add(g.by_cpp, info.cpp_type, &info);
}

ClassInfo* TypeRegistry::Mutable(TypeId type) {
  auto it = by_type_.find(type);
  return it == by_type_.end() ? nullptr : it->second;
}

ClassBuilder<StaticOnly> TypeRegistry::Static(std::string full_name) {
  // by_name_ holds aliases as well, so an alias re-opens the class it stands for instead of making
  // a new one.
  auto it = by_name_.find(full_name);
  if (it != by_name_.end()) return ClassBuilder<StaticOnly>(*this, *it->second, true);
  ClassInfo& info = NewClass(std::move(full_name), nullptr, typeid(StaticOnly), ClassKind::Static);
  return ClassBuilder<StaticOnly>(*this, info, false);
}

const ClassInfo* TypeRegistry::Find(std::string_view full_name) const {
  auto it = by_name_.find(std::string(full_name));
  return it == by_name_.end() ? nullptr : it->second;
}

const ClassInfo* TypeRegistry::FindType(TypeId type) const {
  auto it = by_type_.find(type);
  return it == by_type_.end() ? nullptr : it->second;
}

namespace detail {

const ClassInfo* FindRegistered(const TypeRegistry& reg, TypeId type) { return reg.FindType(type); }

void AddAlias(TypeRegistry& reg, ClassInfo& info, std::string full_name) {
  // An alias does not displace a name already in use, whether that is a class or another alias.
  if (full_name == info.full_name || reg.by_name_.count(full_name)) return;
  reg.by_name_[full_name] = &info;
  info.aliases.push_back(std::move(full_name));
}

void AddOverload(MethodInfo& m, OverloadInfo o) {
  // Looking at the first overload is enough, since a variadic one is always alone. Two fixed
  // overloads are accepted, as is a variadic one in an empty list; a fixed one followed by a
  // variadic one, or the reverse, throws and leaves the list unchanged.
  const bool variadic = o.variadic || (!m.overloads.empty() && m.overloads.front().variadic);
  if (variadic && !m.overloads.empty())
    throw std::logic_error(m.full_name + ": a method taking VarArgs has no other overloads");
  m.overloads.push_back(std::move(o));
}

namespace {

// The member `name` among `slots`, made on first use. When a re-opened class
// registers it for the first time the new registration replaces the old
// member, which goes to `retired`.
template <class M>
M& Slot(ClassInfo& info, std::vector<std::unique_ptr<M>>& slots, std::vector<std::unique_ptr<M>>& retired,
        std::string name, bool is_static, bool replace) {
  for (auto& m : slots) {
    if (m->name != name) continue;
    if (replace) {
      auto fresh = std::make_unique<M>();
      fresh->name = m->name;
      fresh->full_name = m->full_name;
      fresh->owner = &info;
      fresh->is_static = is_static;
      // The old member is kept, not destroyed, so pointers taken to it earlier stay valid.
      retired.push_back(std::move(m));
      m = std::move(fresh);
    }
    return *m;
  }
  auto m = std::make_unique<M>();
  m->name = std::move(name);
  m->full_name = info.full_name + "." + m->name;
  m->owner = &info;
  m->is_static = is_static;
  slots.push_back(std::move(m));
  return *slots.back();
}

}  // namespace

MethodInfo& MethodSlot(ClassInfo& info, std::string name, bool is_static, bool reopened, std::set<std::string>& touched) {
  // In a re-opened class the first registration of "Foo" replaces the old method, and a second one
  // finds the new slot and can add an overload to it. The insert has to come before name is moved
  // from.
  bool first_touch = touched.insert(name).second;
  return Slot(info, info.methods, info.retired_methods, std::move(name), is_static, reopened && first_touch);
}

PropertyInfo& PropertySlot(ClassInfo& info, std::string name, bool is_static, bool reopened, std::set<std::string>& touched) {
  // Properties are marked apart from methods of the same name.
  bool first_touch = touched.insert("." + name).second;
  return Slot(info, info.properties, info.retired_properties, std::move(name), is_static, reopened && first_touch);
}

}  // namespace detail

}  // namespace hestrel::script
