/*
 * Keeps a pool's templates as name and handle pairs in a vector, in the order the names were first
 * added, and finds them by a linear search for the exact name. Reads go through one private
 * search, while changes come from SpawnPool, a friend, through the underscore methods. The public
 * mutators throw.
 */
#include "pools/prefabs_dict.h"

#include <algorithm>

#include "pools/errors.h"

namespace hestrel::pools {

const PrefabsDict::Entry* PrefabsDict::Find(std::string_view name) const {
  for (const Entry& e : entries_)
    if (e.first == name) return &e;
  return nullptr;
}

// True means only that the name is registered. The handle's pointer is passed on unchecked, so
// test `out` for null as well.
bool PrefabsDict::TryGetValue(std::string_view name, Transform*& out) const {
  const Entry* e = Find(name);
  if (!e) return false;
  out = e->second.get();
  return true;
}

Transform* PrefabsDict::operator[](std::string_view name) const {
  if (const Entry* e = Find(name)) return e->second.get();
  throw KeyNotFoundError("A Prefab with the name '" + std::string(name) + "' not found. \nPrefabs=" + ToString());
}

std::vector<std::string> PrefabsDict::Keys() const {
  std::vector<std::string> out;
  for (const Entry& e : entries_) out.push_back(e.first);
  return out;
}

std::vector<Transform*> PrefabsDict::Values() const {
  std::vector<Transform*> out;
  for (const Entry& e : entries_) out.push_back(e.second.get());
  return out;
}

std::string PrefabsDict::ToString() const {
  std::string out = "[";
  // The separator goes before every name but the first: A and B give "[A, B]", an empty map "[]".
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i) out += ", ";
    out += entries_[i].first;
  }
  return out + "]";
}

void PrefabsDict::_Add(std::string name, Transform* prefab) {
  // Two templates of one name: the later one is reached by name, as a map
  // write would leave it.
  for (Entry& e : entries_)
    if (e.first == name) {
      // Overwriting in place keeps names unique and leaves the order of Keys() as it was.
      e.second = prefab;
      return;
    }
  entries_.emplace_back(std::move(name), prefab);
}

void PrefabsDict::_Remove(std::string_view name) {
  // An unknown name is no error; nothing is erased.
  std::erase_if(entries_, [&](const Entry& e) { return e.first == name; });
}

// These are declared [[noreturn]], so each body has to throw; returning from one would be
// undefined behaviour.
void PrefabsDict::Add(std::string_view, Transform*) { throw NotImplementedError("Read-Only"); }
void PrefabsDict::Add(const Entry&) { throw NotImplementedError("Read-only"); }
bool PrefabsDict::Remove(std::string_view) { throw NotImplementedError("Read-Only"); }
bool PrefabsDict::Remove(const Entry&) { throw NotImplementedError("Read-only"); }
void PrefabsDict::Set(std::string_view, Transform*) { throw NotImplementedError("Read-only."); }
bool PrefabsDict::Contains(const Entry&) const {
  throw NotImplementedError("Use Contains(string prefabName) instead.");
}
void PrefabsDict::CopyTo(std::vector<Entry>&, int) const { throw NotImplementedError("Cannot be copied"); }
void PrefabsDict::Clear() { throw NotImplementedError(); }

}  // namespace hestrel::pools
