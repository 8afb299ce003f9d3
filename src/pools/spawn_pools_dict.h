#pragma once

// A module's registry of its spawn pools by name (the `Pools` of BY_Pondrel,
// DDS_Pondrel, DGS_Pondrel and BPL_Pondrel): pools add themselves when created
// and remove themselves when destroyed; callbacks wait for a pool's name.
// Main thread only.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "pools/errors.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"

namespace hestrel::pools {

template <class Pool>
class SpawnPoolsDict {
 public:
  using Callback = std::function<void(Pool*)>;
  // A callback waiting for a pool's creation. `key` tells callbacks apart for
  // RemoveOnCreatedDelegate (a script function's identity, or any address).
  struct OnCreatedDelegate {
    Callback call;
    const void* key = nullptr;
  };
  using Entry = std::pair<std::string, Handle<Pool>>;

  // ---- for the pools ------------------------------------------------------
  void Add(Pool* pool) {
    if (ContainsKey(pool->poolName)) {
      Log::Error(fmt::format("A pool with the name '{0}' already exists. This should only happen if a SpawnPool with "
                             "this name is added to a scene twice.",
                             pool->poolName));
      return;
    }
    pools_.emplace_back(pool->poolName, Handle<Pool>(pool));
    pool->set_registered(true);
    // The callbacks stay registered; a callback may add or remove others.
    const auto waiting = FindDelegates(pool->poolName);
    if (!waiting) return;
    const std::vector<OnCreatedDelegate> calls = waiting->second;
    for (const OnCreatedDelegate& d : calls)
      if (d.call) d.call(pool);
  }

  // Only the pool registered under its name is removed: a duplicate that was
  // refused does not take the live pool's entry with it.
  bool Remove(Pool* pool) {
    if (pool && !pool->registered() && released_ > 0 && pool->released()) {
      --released_;
      pool->set_released(false);
      return true;
    }
    auto it = std::find_if(pools_.begin(), pools_.end(), [&](const Entry& e) {
      return pool && e.first == pool->poolName && e.second.get() == pool;
    });
    if (it == pools_.end()) {
      Log::Error(fmt::format("Pondrel: Unable to remove '{0}'. Pool not in Pondrel", pool ? pool->poolName : ""));
      return false;
    }
    pools_.erase(it);
    pool->set_registered(false);
    return true;
  }

  // ---- queries ------------------------------------------------------------
  bool ContainsKey(std::string_view name) const { return Find(name) != nullptr; }
  bool TryGetValue(std::string_view name, Pool*& out) const {
    const Entry* e = Find(name);
    if (!e) return false;
    out = e->second.get();
    return true;
  }
  Pool* operator[](std::string_view name) const {
    if (const Entry* e = Find(name)) return e->second.get();
    throw KeyNotFoundError(fmt::format("A Pool with the name '{0}' not found. \nPools={1}", name, ToString()));
  }
  int Count() const { return static_cast<int>(pools_.size()); }
  const std::vector<Entry>& entries() const { return pools_; }
  bool IsReadOnly() const { return true; }
  std::string ToString() const {
    std::string out = "[";
    for (std::size_t i = 0; i < pools_.size(); ++i) {
      if (i) out += ", ";
      out += pools_[i].first;
    }
    return out + "]";
  }

  // ---- making and destroying pools -----------------------------------------
  // A new object named name + "Pool" with a pool on it, which takes the name.
  Pool* Create(const std::string& name) {
    GameObject* owner = GameObject::Create(name + "Pool");
    return owner->AddComponent<Pool>();
  }

  // A pool on `owner`, registered under `name`; null for an invalid name.
  Pool* Create(const std::string& name, GameObject* owner) {
    if (!owner) throw ArgumentNullError("owner");
    if (!IsValidPoolName(name)) return nullptr;
    struct Restore {
      GameObject* owner;
      std::string name;
      ~Restore() { owner->set_name(std::move(name)); }
    } restore{owner, owner->name()};
    owner->set_name(name);
    // Named before it is added, so an inactive owner registers it under
    // `name` too when it wakes.
    auto pool = std::make_unique<Pool>();
    pool->poolName = name;
    return static_cast<Pool*>(owner->AddComponent(std::move(pool)));
  }

  // Destroys the pool's object (which unregisters it, at the end of the frame).
  bool Destroy(std::string_view name) {
    const Entry* e = Find(name);
    if (!e || !e->second) {
      Log::Error(fmt::format("Pondrel: Unable to destroy '{0}'. Not in Pondrel", name));
      return false;
    }
    ::hestrel::Destroy(e->second->gameObject());
    return true;
  }

  void DestroyAll() {
    for (const Entry& e : pools_) {
      Pool* pool = e.second.get();
      if (!pool) continue;
      // Its own removal at destruction finds the map already empty.
      pool->set_registered(false);
      pool->set_released(true);
      ++released_;
      ::hestrel::Destroy(pool);
    }
    pools_.clear();
  }

  // ---- callbacks ------------------------------------------------------------
  void AddOnCreatedDelegate(const std::string& name, Callback call, const void* key = nullptr) {
    auto* found = FindDelegates(name);
    if (!found) {
      delegates_.emplace_back(name, std::vector<OnCreatedDelegate>{});
      found = &delegates_.back();
    }
    found->second.push_back({std::move(call), key});
  }

  // Removes the last callback added under `key`; KeyNotFoundError when the
  // name has no callbacks.
  void RemoveOnCreatedDelegate(const std::string& name, const void* key) {
    auto* found = FindDelegates(name);
    if (!found)
      throw KeyNotFoundError("No OnCreatedDelegates found for pool name '" + name + "'.");
    auto& list = found->second;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (it->key == key) {
        list.erase(std::next(it).base());
        break;
      }
    }
    // An emptied name has no callbacks left, as if none had been added.
    if (list.empty()) std::erase_if(delegates_, [&](const auto& d) { return d.first == name; });
  }

  // ---- the read-only view's mutators ------------------------------------------
  [[noreturn]] void Add(std::string_view, Pool*) const { throw NotImplementedError(kAddText); }
  [[noreturn]] void Add(const Entry&) const { throw NotImplementedError(kAddText); }
  [[noreturn]] bool Remove(std::string_view) const { throw NotImplementedError(kRemoveText); }
  [[noreturn]] bool Remove(const Entry&) const { throw NotImplementedError(kRemoveText); }
  [[noreturn]] bool Contains(const Entry&) const {
    throw NotImplementedError("Use Pondrel.Pools.Contains(string poolName) instead.");
  }
  [[noreturn]] void Set(std::string_view, Pool*) const { throw NotImplementedError(kSetText); }
  [[noreturn]] std::vector<std::string> Keys() const { throw NotImplementedError("If you need this, please request it."); }
  [[noreturn]] std::vector<Pool*> Values() const { throw NotImplementedError("If you need this, please request it."); }
  [[noreturn]] void Clear() const { throw NotImplementedError("Use Pondrel.Pools.DestroyAll() instead."); }
  [[noreturn]] void CopyTo(std::vector<Entry>&, int) const { throw NotImplementedError("Pondrel.Pools cannot be copied"); }

  static constexpr const char* kAddText =
      "SpawnPools add themselves to Pondrel.Pools when created, so there is no need to Add() them explicitly. "
      "Create pools using Pondrel.Pools.Create() or add a SpawnPool component to a GameObject.";
  static constexpr const char* kRemoveText =
      "SpawnPools can only be destroyed, not removed and kept alive outside of Pondrel. There are only 2 legal ways "
      "to destroy a SpawnPool: Destroy its GameObject directly or use Pondrel.Destroy(string poolName).";
  static constexpr const char* kSetText =
      "Cannot set Pondrel.Pools[key] directly. SpawnPools add themselves to Pondrel.Pools when created, so there is "
      "no need to set them explicitly. Create pools using Pondrel.Pools.Create() or add a SpawnPool component to a "
      "GameObject.";

 private:
  const Entry* Find(std::string_view name) const {
    for (const Entry& e : pools_)
      if (e.first == name) return &e;
    return nullptr;
  }
  std::pair<std::string, std::vector<OnCreatedDelegate>>* FindDelegates(std::string_view name) {
    for (auto& d : delegates_)
      if (d.first == name) return &d;
    return nullptr;
  }

  bool IsValidPoolName(const std::string& name) const {
    std::string shortened = name;
    for (auto at = shortened.find("Pool"); at != std::string::npos; at = shortened.find("Pool", at))
      shortened.erase(at, 4);
    if (shortened != name) {
      Log::Warning(fmt::format("'{0}' has the word 'Pool' in it. This word is reserved for GameObject default naming: "
                               "a pool object named 'NamePool' gives the pool name 'Name'. The pool name has been "
                               "changed to '{1}'",
                               name, shortened));
    }
    if (ContainsKey(shortened)) {
      Log::Error(fmt::format("A pool with the name '{0}' already exists", shortened));
      return false;
    }
    return true;
  }

  std::vector<Entry> pools_;
  std::vector<std::pair<std::string, std::vector<OnCreatedDelegate>>> delegates_;
  int released_ = 0;  // pools let go by DestroyAll and not yet destroyed
};

}  // namespace hestrel::pools
