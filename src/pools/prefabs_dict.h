#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/object.h"
#include "runtime/core/transform.h"

namespace hestrel::pools {

// A spawn pool's templates by name, read-only to everyone but the pool. The
// mutators of the read-only view raise NotImplementedError.
class PrefabsDict {
 public:
  using Entry = std::pair<std::string, Handle<Transform>>;

  int Count() const { return static_cast<int>(entries_.size()); }
  bool ContainsKey(std::string_view name) const { return Find(name) != nullptr; }
  // False and `out` untouched when the name is not in the map.
  bool TryGetValue(std::string_view name, Transform*& out) const;
  // KeyNotFoundError "A Prefab with the name '...' not found. \nPrefabs=[...]".
  Transform* operator[](std::string_view name) const;
  std::vector<std::string> Keys() const;
  std::vector<Transform*> Values() const;
  const std::vector<Entry>& entries() const { return entries_; }
  bool IsReadOnly() const { return true; }
  // "[" + the names joined with ", " + "]".
  std::string ToString() const;

  // The read-only view's mutators.
  [[noreturn]] void Add(std::string_view name, Transform* prefab);
  [[noreturn]] void Add(const Entry& item);
  [[noreturn]] bool Remove(std::string_view name);
  [[noreturn]] bool Remove(const Entry& item);
  [[noreturn]] void Set(std::string_view name, Transform* prefab);
  [[noreturn]] bool Contains(const Entry& item) const;
  [[noreturn]] void CopyTo(std::vector<Entry>& array, int index) const;
  [[noreturn]] void Clear();

 private:
  friend class SpawnPool;
  const Entry* Find(std::string_view name) const;
  void _Add(std::string name, Transform* prefab);
  void _Remove(std::string_view name);
  void _Clear() { entries_.clear(); }

  std::vector<Entry> entries_;
};

}  // namespace hestrel::pools
