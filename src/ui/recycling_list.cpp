/*
 * Supplies a recycling scroll list with pooled cells and tells its listeners when a cell gets an
 * item or goes back. CreateCell takes a cell from the pool, enters it in the map shared by the
 * lists and calls the change handler; CellScrolledOut removes the entry and passes the cell to
 * ReturnCell. Handlers may destroy the cell they are given, so handles are checked after each one.
 */
#include "ui/recycling_list.h"

#include <charconv>
#include <exception>
#include <string_view>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/toolkit/rect_transform.h"
#include "ui/cell_pool.h"

namespace hestrel {

std::map<int, Handle<RectTransform>>& RecyclingList::rectDic() {
  static std::map<int, Handle<RectTransform>> cells;
  return cells;
}

int RecyclingList::IndexOf(const RectTransform& cell, int fallback) {
  const std::string& name = cell.gameObject()->name();
  int value = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
  // The whole name must be a number that fits an int: "12" gives 12, while "12a", an empty name or
  // an overflowing one gives the fallback.
  if (name.empty() || ec != std::errc() || end != name.data() + name.size()) return fallback;
  return value;
}

void RecyclingList::CallHandler(const char* which, const std::function<void()>& call) const {
  try {
    // A throwing handler is logged and the list carries on, so a cell is still returned or pooled
    // after it.
    call();
  } catch (const std::exception& e) {
    Log::Error(std::string("RecyclingList: the ") + which + " handler failed: " + e.what());
  }
}

GameObject* RecyclingList::GetObject() {
  ResourceItem* pools = ResourceItem::Instance();
  if (!prefabSource.inited) {
    pools->InitPool(BundleName, prefabSource.prefabName, prefabSource.poolSize, PoolInflationType::DOUBLE);
    prefabSource.inited = true;
  }
  return pools->GetObjectFromPool(BundleName, prefabSource.prefabName, true, 0);
}

void RecyclingList::DelectPool() {
  ResourceItem::Instance()->DelectPoolItem();
  prefabSource.inited = false;
}

RectTransform* RecyclingList::CreateCell(int index) {
  GameObject* go = GetObject();
  if (!go) return nullptr;
  auto* cell = dynamic_cast<RectTransform*>(go->transform());
  if (!cell) {
    Log::Error("RecyclingList: the cell template " + prefabSource.prefabName + " has no RectTransform");
    ResourceItem::Instance()->ReturnObjectToPool(go);
    return nullptr;
  }
  if (RectTransform* c = content.get()) cell->SetParent(c, false);
  go->SetActive(true);
  // The entry is made before the handler runs, so the handler can already find the cell by its
  // index.
  rectDic()[index] = cell;
  Handle<RectTransform> kept(cell);
  if (_handle) CallHandler("change-item", [&] { _handle(cell, index); });
  // This is null if the handler destroyed the cell.
  return kept.get();
}

void RecyclingList::CellScrolledOut(RectTransform* cell, int index) {
  auto& cells = rectDic();
  auto it = cells.find(IndexOf(*cell, index));
  // Another list may show the same index: only this cell's entry goes.
  if (it != cells.end() && (!it->second.alive() || it->second.get() == cell)) cells.erase(it);
  ReturnCell(cell);
}

void RecyclingList::ReturnCell(RectTransform* cell) {
  Handle<RectTransform> kept(cell);
  if (_ToPoolObjhandle) CallHandler("to-pool", [&] { _ToPoolObjhandle(cell, IndexOf(*cell, -1)); });
  if (!kept) return;
  cell->gameObject()->SendMessage("ScrollCellReturn", {}, SendMessageOptions::DontRequireReceiver);
  // The message can run code on the cell that destroys it, so it is checked again before pooling.
  if (!kept) return;
  ResourceItem::Instance()->ReturnObjectToPool(cell->gameObject());
}

void InitOnStart::Start() {
  if (auto* list = GetComponent<LoopScrollRect>()) list->RefillCells(0);
}

}  // namespace hestrel
