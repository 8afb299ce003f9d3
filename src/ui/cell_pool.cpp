/*
 * Keeps stacks of reusable cell objects, one pool per template name, and hands them out and takes
 * them back for list views. ResourceItem finds or makes the pool by name, and CellPool pops an
 * object or copies more from the top of its stack first. The PoolObject marker on each object
 * carries the pool's name, which is how a returned object finds its way back, and the flag that
 * stops it from being stacked twice. Handles are used throughout because pooled objects can be
 * destroyed from outside while a pool still lists them.
 */
#include "ui/cell_pool.h"

#include <algorithm>

#include "app/resource_manager.h"
#include "runtime/assets/asset_kinds.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/transform.h"
#include "runtime/core/world.h"

namespace hestrel {

namespace {

// Copies of a pooled object already carry a marker, so it is reused and only a first object gets a
// new one.
PoolObject* MarkerOf(GameObject* go, const std::string& poolName) {
  PoolObject* po = go->GetComponent<PoolObject>();
  if (!po) po = go->AddComponent<PoolObject>();
  po->poolName = poolName;
  return po;
}

}  // namespace

CellPool::CellPool(std::string poolName, GameObject* rootPoolObj, PoolInflationType type)
    : last_used_time_(Time::time()), inflation_type_(type), pool_name_(std::move(poolName)) {
  // Uses the member, since the parameter has already been moved from.
  GameObject* root = GameObject::Create(pool_name_ + "Pool");
  if (rootPoolObj) root->transform()->SetParent(rootPoolObj->transform(), false);
  root_obj_ = root;
}

CellPool::CellPool(std::string poolName, const GameObject* poolObjectPrefab, GameObject* rootPoolObj,
                   int initialCount, PoolInflationType type) {
  last_used_time_ = Time::time();
  // Returning here leaves the pool without a name, root or source copy, so NextAvailableObject
  // yields null.
  if (!poolObjectPrefab) return;
  *this = CellPool(std::move(poolName), rootPoolObj, type);
  Start(Instantiate(poolObjectPrefab), initialCount);
}

CellPool::CellPool(std::string poolName, const ObjectTemplate* poolObjectPrefab, GameObject* rootPoolObj,
                   int initialCount, PoolInflationType type) {
  last_used_time_ = Time::time();
  if (!poolObjectPrefab) return;
  *this = CellPool(std::move(poolName), rootPoolObj, type);
  Start(poolObjectPrefab->Instantiate(), initialCount);
}

void CellPool::Start(GameObject* first, int initialCount) {
  if (!first) return;
  AddObjectToPool(MarkerOf(first, pool_name_));
  // The first object comes on top of the count: a size of 5 stacks 6 objects, and 0 or less still
  // stacks 2, the source and one to hand out.
  populatePool(std::max(initialCount, 1));
}

void CellPool::AddObjectToPool(PoolObject* po) {
  if (!po) return;
  GameObject* go = po->gameObject();
  go->set_name(pool_name_);
  available_.emplace_back(po);
  po->isPooled = true;
  if (GameObject* root = root_obj_.get()) go->transform()->SetParent(root->transform(), false);
}

void CellPool::populatePool(int initialCount) {
  for (int i = 0; i < initialCount; ++i) {
    while (!available_.empty() && !available_.back().alive()) available_.pop_back();
    if (available_.empty()) return;  // no copy left to copy from
    // Each copy becomes the new top, so the next round copies that one. The source is therefore
    // whatever state the last stacked object was left in.
    GameObject* copy = Instantiate(available_.back()->gameObject());
    AddObjectToPool(MarkerOf(copy, pool_name_));
  }
}

PoolObject* CellPool::Pop() {
  while (!available_.empty()) {
    Handle<PoolObject> top = available_.back();
    available_.pop_back();
    if (top.alive()) return top.get();
  }
  return nullptr;
}

GameObject* CellPool::NextAvailableObject(bool autoActive) {
  last_used_time_ = Time::time();
  // Destroyed objects must go before the size test, or they would count as stock and hide the need
  // to grow.
  std::erase_if(available_, [](const Handle<PoolObject>& h) { return !h.alive(); });
  if (available_.size() < 2) {
    // Doubling adds as many as the pool knows of: with 1 available and 3 in use it makes 4,
    // leaving 5 stacked and 4 after the pop. INCREMENT turns 1 into 2, and the pop leaves 1 as the
    // source for next time. With nothing stacked there is nothing to copy, and the result is null.
    const int grow = inflation_type_ == PoolInflationType::INCREMENT
                         ? 1
                         : static_cast<int>(available_.size()) + std::max(objects_in_use_, 0);
    if (grow > 0) populatePool(grow);
  }
  PoolObject* po = Pop();
  if (!po) return nullptr;
  ++objects_in_use_;
  po->isPooled = false;
  if (autoActive) po->gameObject()->SetActive(true);
  return po->gameObject();
}

void CellPool::ReturnObjectToPool(PoolObject* po) {
  if (!po) return;
  if (po->poolName != pool_name_) {
    Log::Error("Trying to add object to incorrect pool " + po->poolName + " " + pool_name_);
    return;
  }
  if (po->isPooled) return;  // already back: counted once
  --objects_in_use_;
  AddObjectToPool(po);
}

Handle<ResourceItem> ResourceItem::mInstance;

// The pools are held by unique_ptr and cannot be copied, so a clone starts with none.
std::unique_ptr<Component> ResourceItem::Clone() const { return std::make_unique<ResourceItem>(); }

ResourceItem* ResourceItem::Instance() {
  if (ResourceItem* live = mInstance.get()) return live;
  GameObject* go = GameObject::Create("ResourceItem");
  mInstance = go->AddComponent<ResourceItem>();
  DontDestroyOnLoad(go);
  return mInstance.get();
}

void ResourceItem::OnDestroy() {
  // A clone being destroyed must not clear the handle to the real instance.
  if (mInstance.get() == this) mInstance = nullptr;
  pool_dict_.clear();
}

CellPool* ResourceItem::pool(const std::string& poolName) const {
  auto it = pool_dict_.find(poolName);
  return it == pool_dict_.end() ? nullptr : it->second.get();
}

void ResourceItem::InitPool(const std::string& bundleName, const std::string& poolName, int size,
                            PoolInflationType type) {
  // Pools are keyed by `poolName` alone; for an existing one the bundle, size and type given here
  // are ignored.
  if (pool(poolName)) return;
  auto* prefab = dynamic_cast<ObjectTemplate*>(ResourceManager::LoadAsset(bundleName, poolName));
  // A failed load and an asset of another kind both arrive here, because dynamic_cast of null is
  // null.
  if (!prefab) {
    Log::Error("[ResourceManager] Invalide prefab name for pooling :" + poolName);
    return;
  }
  pool_dict_[poolName] = std::make_unique<CellPool>(poolName, prefab, gameObject(), size, type);
}

GameObject* ResourceItem::GetObjectFromPool(const std::string& bundleName, const std::string& poolName,
                                            bool autoActive, int autoCreate) {
  if (autoCreate > 0 && !pool(poolName)) InitPool(bundleName, poolName, autoCreate, PoolInflationType::INCREMENT);
  // Looked up again because InitPool may have made no pool.
  CellPool* p = pool(poolName);
  return p ? p->NextAvailableObject(autoActive) : nullptr;
}

void ResourceItem::ReturnObjectToPool(GameObject* go) {
  if (!go) return;
  PoolObject* po = go->GetComponent<PoolObject>();
  if (!po) {
    Log::Warning("[ResourceManager] " + go->name() + " belongs to no pool");
    return;
  }
  if (CellPool* p = pool(po->poolName)) {
    p->ReturnObjectToPool(po);
    return;
  }
  // Its pool was deleted: nothing will take it back, so it goes.
  Destroy(go);
}

void ResourceItem::ReturnTransformToPool(Transform* t) {
  if (!t) return;
  // AddObjectToPool leaves the active state alone, so a cell given back through ReturnObjectToPool
  // directly stays visible unless the caller hides it.
  t->gameObject()->SetActive(false);
  t->SetParent(nullptr, false);
  ReturnObjectToPool(t->gameObject());
}

void ResourceItem::DelectPoolItem() {
  // Dropped at once, so that Instance does not return this object whenever the destruction takes
  // effect.
  if (mInstance.get() == this) mInstance = nullptr;
  pool_dict_.clear();
  // Clearing the map destroys no scene objects; the stacked ones hang under this object and go
  // with it. Those still in use are destroyed when they are returned and no pool of their name
  // exists.
  Destroy(gameObject());
}

}  // namespace hestrel
