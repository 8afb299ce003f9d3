/*
 * Keeps a scrolling list populated with just the cells the view needs. ReloadData asks the
 * delegate for the count and sizes and turns them into running starts, which later layouts read.
 * Moving the content, through set_ScrollPosition or from outside and noticed by LateUpdate, leads
 * to Refresh: it finds the index range in view, recycles cells outside it and asks the delegate
 * for the missing ones.
 */
#include "runtime/toolkit/enhanced_scroller.h"

#include <algorithm>
#include <string>
#include <utility>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/toolkit/scroll_rect.h"

namespace hestrel {

namespace {

constexpr Vector2 kTopLeft{0, 1};

// With anchors and pivot together at the top left, anchoredPosition is the offset from the
// parent's corner and sizeDelta is the plain size, which the layout code depends on.
void PinTopLeft(RectTransform* rt) {
  rt->set_anchorMin(kTopLeft);
  rt->set_anchorMax(kTopLeft);
  rt->set_pivot(kTopLeft);
}

template <class T>
void DestroyAll(std::vector<Handle<T>>& list) {
  // The list is emptied first, so code that looks at it during Destroy finds no half-destroyed
  // entries.
  for (auto& h : std::exchange(list, {}))
    if (T* c = h.get()) Destroy(c->gameObject());
}

}  // namespace

// Delegate, hook, sizes and cells stay behind: a copy shows nothing until it gets a delegate and
// is reloaded.
std::unique_ptr<Component> EnhancedScroller::Clone() const {
  auto copy = std::make_unique<EnhancedScroller>();
  copy->scrollDirection = scrollDirection;
  copy->spacing = spacing;
  copy->loop = loop;
  return copy;
}

void EnhancedScroller::SetDelegate(IEnhancedScrollerDelegate* d, Component* owner) {
  delegate_ = d;
  owner_ = owner;
}

RectTransform* EnhancedScroller::Content() const {
  ScrollRect* sr = GetComponent<ScrollRect>();
  return sr ? sr->content.get() : nullptr;
}

float EnhancedScroller::ViewExtent() const {
  ScrollRect* sr = GetComponent<ScrollRect>();
  RectTransform* view = sr && sr->viewport.get() ? sr->viewport.get() : dynamic_cast<RectTransform*>(transform());
  if (!view) return 0;
  return Vertical() ? view->rect().height : view->rect().width;
}

// No spacing follows the last cell. Three cells of 100 with spacing 10 start at 0, 110 and 220,
// for a total of 320; a view of 150 leaves a scroll range of 170.
float EnhancedScroller::TotalExtent() const { return sizes_.empty() ? 0 : starts_.back() + sizes_.back(); }

float EnhancedScroller::ScrollSize() const { return std::max(0.0f, TotalExtent() - ViewExtent()); }

float EnhancedScroller::ScrollPosition() const {
  RectTransform* c = Content();
  if (!c) return 0;
  // Scrolling forward moves the content up (+y) or left (-x), hence the sign.
  return Vertical() ? c->anchoredPosition().y : -c->anchoredPosition().x;
}

void EnhancedScroller::set_ScrollPosition(float position) {
  RectTransform* c = Content();
  if (!c) return;
  position = std::clamp(position, 0.0f, ScrollSize());
  Vector2 p = c->anchoredPosition();
  if (Vertical()) p.y = position;
  else p.x = -position;
  c->set_anchoredPosition(p);
  Refresh();
}

int EnhancedScroller::IndexAt(float position) const {
  // The cell before the first start past the position is the answer. With starts 0, 110 and 220,
  // both 50 and the gap at 105 give index 0, and 110 gives 1. The list must not be empty, or the
  // clamp's upper bound would be -1.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
  const int i = static_cast<int>(it - starts_.begin()) - 1;
  return std::clamp(i, 0, NumberOfCells() - 1);
}

void EnhancedScroller::ReloadData(float scrollPositionFactor) {
  // Done before the sizes go, because the active cells' indexes refer to the old data.
  RecycleAll();
  sizes_.clear();
  starts_.clear();
  IEnhancedScrollerDelegate* d = Delegate();
  const int count = d ? std::max(d->GetNumberOfCells(*this), 0) : 0;
  float at = 0;
  for (int i = 0; i < count; ++i) {
    const float size = std::max(d->GetCellViewSize(*this, i), 0.0f);
    if (i > 0) at += spacing;
    starts_.push_back(at);
    sizes_.push_back(size);
    at += size;
  }
  if (RectTransform* c = Content()) {
    PinTopLeft(c);
    Vector2 size = c->sizeDelta();
    (Vertical() ? size.y : size.x) = TotalExtent();
    c->set_sizeDelta(size);
  }
  // This also runs Refresh, which brings the cells back.
  set_ScrollPosition(scrollPositionFactor * ScrollSize());
}

void EnhancedScroller::JumpToDataIndex(int dataIndex, float scrollerOffset, float cellOffset, bool useSpacing) {
  if (dataIndex < 0 || dataIndex >= NumberOfCells()) {
    Log::Warning("EnhancedScroller: no data index " + std::to_string(dataIndex) + " among " +
                 std::to_string(NumberOfCells()));
    return;
  }
  const float before = useSpacing && dataIndex > 0 ? spacing : 0;
  const float start = starts_[dataIndex] - before;
  const float size = sizes_[dataIndex] + before;
  // For the third cell above with both offsets at 0.5: 210 + 55 - 75 = 190, which
  // set_ScrollPosition clamps to 170.
  set_ScrollPosition(start + cellOffset * size - scrollerOffset * ViewExtent());
}

EnhancedScrollerCellView* EnhancedScroller::GetCellView(EnhancedScrollerCellView* cellPrefab) {
  if (!cellPrefab) return nullptr;
  // Dead handles go first, as the loop below dereferences each one it visits.
  std::erase_if(recycled_, [](const Handle<EnhancedScrollerCellView>& h) { return !h.alive(); });
  RectTransform* c = Content();
  for (auto it = recycled_.begin(); it != recycled_.end(); ++it) {
    if ((*it)->cellIdentifier != cellPrefab->cellIdentifier) continue;
    EnhancedScrollerCellView* cell = it->get();
    recycled_.erase(it);
    if (c && cell->transform()->parent() != c) cell->transform()->SetParent(c, false);
    return cell;
  }
  EnhancedScrollerCellView* cell = Instantiate(cellPrefab, c);
  if (cell) cell->cellIdentifier = cellPrefab->cellIdentifier;
  return cell;
}

void EnhancedScroller::Recycle(EnhancedScrollerCellView* cell) {
  // The hook runs while the cell is still active and has its data index.
  if (cellViewWillRecycle) cellViewWillRecycle(cell);
  cell->active = false;
  cell->gameObject()->SetActive(false);
  recycled_.emplace_back(cell);
}

void EnhancedScroller::RecycleAll() {
  // Detached first, since the hook in Recycle may call back and change the active list.
  for (auto& h : std::exchange(active_, {}))
    if (EnhancedScrollerCellView* cell = h.get()) Recycle(cell);
}

void EnhancedScroller::LateUpdate() {
  if (ScrollPosition() != shown_position_) Refresh();
}

void EnhancedScroller::Refresh() {
  IEnhancedScrollerDelegate* d = Delegate();
  RectTransform* c = Content();
  if (!d || !c) return;
  // Recorded even for an empty list, so LateUpdate does not refresh again until the content moves.
  shown_position_ = ScrollPosition();
  if (sizes_.empty()) {
    RecycleAll();
    return;
  }
  const float pos = ScrollPosition();
  const int first = IndexAt(pos);
  const int last = IndexAt(pos + ViewExtent());
  std::vector<Handle<EnhancedScrollerCellView>> keep;
  for (auto& h : std::exchange(active_, {})) {
    EnhancedScrollerCellView* cell = h.get();
    if (!cell) continue;
    // Cells still in range are kept as they are and not requested again.
    if (cell->dataIndex < first || cell->dataIndex > last) Recycle(cell);
    else keep.push_back(h);
  }
  active_ = std::move(keep);
  for (int i = first; i <= last; ++i) {
    bool shown = std::any_of(active_.begin(), active_.end(),
                             [i](const Handle<EnhancedScrollerCellView>& h) { return h && h->dataIndex == i; });
    if (shown) continue;
    EnhancedScrollerCellView* cell = d->GetCellView(*this, i, i);
    if (!cell || Content() != c) return;  // no cell, or the delegate changed the list under us
    cell->dataIndex = i;
    cell->cellIndex = i;
    cell->active = true;
    auto* rt = dynamic_cast<RectTransform*>(cell->transform());
    if (rt) {
      if (rt->parent() != c) rt->SetParent(c, false);
      PinTopLeft(rt);
      Vector2 size = rt->sizeDelta();
      (Vertical() ? size.y : size.x) = sizes_[i];
      rt->set_sizeDelta(size);
      // Cells run downwards from the top, so vertical offsets are negative.
      rt->set_anchoredPosition(Vertical() ? Vector2(0, -starts_[i]) : Vector2(starts_[i], 0));
    }
    active_.emplace_back(cell);
  }
}

void EnhancedScroller::ClearAll() {
  ClearActive();
  ClearRecycled();
}

void EnhancedScroller::ClearActive() { DestroyAll(active_); }

void EnhancedScroller::ClearRecycled() { DestroyAll(recycled_); }

void EnhancedScroller::ToggleLoop() { loop = !loop; }

}  // namespace hestrel
