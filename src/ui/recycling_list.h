#pragma once

// RecyclingList: the recycling scroll list (vertical or horizontal) with its
// cells pooled from a template in a resource bundle. Every list shares one
// map from item index to the live cell, which scripts read and replace as
// RecyclingList.rectDic and read by key through UIEvent.TableKey. Main thread
// only.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "runtime/core/component.h"
#include "runtime/core/object.h"
#include "runtime/toolkit/loop_scroll_rect.h"

namespace hestrel {

class RectTransform;
class Transform;

class RecyclingList : public LoopScrollRect {
 public:
  using ChangeItem = std::function<void(RectTransform* cell, int index)>;
  using ToPool = std::function<void(Transform* cell, int index)>;

  std::string TypeName() const override { return "RecyclingList"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  // The live cell of each item index, for every list.
  static std::map<int, Handle<RectTransform>>& rectDic();

  std::string BundleName = "prefab";
  ChangeItem _handle;
  ToPool _ToPoolObjhandle;

  void AddChangeItemListener(ChangeItem handle) { _handle = std::move(handle); }
  void ToPoolItemListenner(ToPool handle) { _ToPoolObjhandle = std::move(handle); }
  // Destroys every cell pool; the next cell request makes this list's pool
  // again.
  void DelectPool();
  void DeleteDicItem(int index) { rectDic().erase(index); }

  // A pooled cell for the list's template, the pool made at the first
  // request; null when the template cannot be had.
  GameObject* GetObject();

 protected:
  RectTransform* CreateCell(int index) override;
  void ReturnCell(RectTransform* cell) override;
  void CellScrolledOut(RectTransform* cell, int index) override;

 private:
  // The cell's name as the item index it shows, else `fallback`.
  static int IndexOf(const RectTransform& cell, int fallback);
  void CallHandler(const char* which, const std::function<void()>& call) const;
};

// Fills the list on the same object from item 0 when it starts.
class InitOnStart : public Behaviour {
 public:
  std::string TypeName() const override { return "InitOnStart"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

 protected:
  void Start() override;
};

}  // namespace hestrel
