#pragma once

// Pools of list cells, filled from templates in resource bundles. A pool
// keeps one copy back as the source of further copies and grows by one or
// by doubling. The pools live under one scene object, "ResourceItem", kept
// across scene loads. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/object.h"

namespace hestrel {

class GameObject;
class ObjectTemplate;
class Transform;

// Marks an object as belonging to the pool of that name.
class PoolObject : public Behaviour {
 public:
  std::string TypeName() const override { return "PoolObject"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  std::string poolName;
  bool isPooled = false;
};

enum class PoolInflationType { INCREMENT = 0, DOUBLE = 1 };

class CellPool {
 public:
  // With no template the pool stays empty (and hands out nothing).
  CellPool(std::string poolName, const GameObject* poolObjectPrefab, GameObject* rootPoolObj, int initialCount,
           PoolInflationType type);
  CellPool(std::string poolName, const ObjectTemplate* poolObjectPrefab, GameObject* rootPoolObj,
           int initialCount, PoolInflationType type);

  // Renames the object to the pool's name and keeps it (active as it is).
  void AddObjectToPool(PoolObject* po);
  // `initialCount` more copies of the top object.
  void populatePool(int initialCount);
  // An object out of the pool, growing it when only the source copy is
  // left. Null for an empty pool.
  GameObject* NextAvailableObject(bool autoActive);
  // Takes an object back; one of another pool is refused with an error.
  void ReturnObjectToPool(PoolObject* po);

  const std::string& poolName() const { return pool_name_; }
  PoolInflationType inflationType() const { return inflation_type_; }
  int objectsInUse() const { return objects_in_use_; }
  int availableCount() const { return static_cast<int>(available_.size()); }
  float lastUsedTime() const { return last_used_time_; }
  GameObject* rootObj() const { return root_obj_.get(); }

 private:
  CellPool(std::string poolName, GameObject* rootPoolObj, PoolInflationType type);
  void Start(GameObject* first, int initialCount);
  PoolObject* Pop();

  std::vector<Handle<PoolObject>> available_;  // a stack: the back is the top
  Handle<GameObject> root_obj_;
  float last_used_time_ = 0;
  PoolInflationType inflation_type_ = PoolInflationType::INCREMENT;
  std::string pool_name_;
  int objects_in_use_ = 0;
};

class ResourceItem : public Behaviour {
 public:
  std::string TypeName() const override { return "ResourceItem"; }
  std::unique_ptr<Component> Clone() const override;

  // The live instance, made (and kept across scene loads) when there is none.
  static ResourceItem* Instance();

  // Makes the pool `poolName` from the template of that name in
  // `bundleName`, unless it exists; a name that is no object template is
  // logged and makes no pool.
  void InitPool(const std::string& bundleName, const std::string& poolName, int size, PoolInflationType type);
  // An object of the pool; with `autoCreate` > 0 a missing pool is made
  // with that size first. Null without a pool.
  GameObject* GetObjectFromPool(const std::string& bundleName, const std::string& poolName, bool autoActive,
                                int autoCreate);
  // Back to its pool through its marker. An object whose pool is gone is
  // destroyed; one without a marker is left as it is, with a warning.
  void ReturnObjectToPool(GameObject* go);
  // Deactivated and detached first.
  void ReturnTransformToPool(Transform* t);
  // Destroys this object with every pool; the next Instance makes a new one.
  void DelectPoolItem();

  CellPool* pool(const std::string& poolName) const;
  const std::map<std::string, std::unique_ptr<CellPool>>& poolDict() const { return pool_dict_; }

 protected:
  void OnDestroy() override;

 private:
  std::map<std::string, std::unique_ptr<CellPool>> pool_dict_;
  static Handle<ResourceItem> mInstance;
};

}  // namespace hestrel
