/*
 * Keeps a window of cells over a long item list in step with the scroll position. The cells in
 * `cells_` stand for the items from item_start_ up to item_end_, and every add or remove moves the
 * list and its bound together. The first cell made fixes the extent for all; from it come the step
 * between items, the content size and the item range in view. UpdateItems does the matching, and
 * refill and refresh end by calling it.
 */
#include "runtime/toolkit/loop_scroll_rect.h"

#include <algorithm>
#include <any>
#include <cmath>

#include "runtime/core/game_object.h"

namespace hestrel {

namespace {

constexpr Vector2 kTopLeft{0, 1};

LoopScrollRect::DataSource& DefaultSource() {
  static LoopScrollRect::DataSource source;
  return source;
}

}  // namespace

void LoopScrollRect::DataSource::ProvideData(Transform* cell, int index) {
  if (cell) cell->gameObject()->SendMessage("ScrollCellIndex", std::any(index), SendMessageOptions::DontRequireReceiver);
}

// Settings are copied, but cells, item range and measured extent start empty, so a clone never
// holds the original's cells. `inited` is reset while the data source is shared by both.
LoopScrollRect::LoopScrollRect(const LoopScrollRect& other)
    : ScrollRect(other), direction(other.direction), totalCount(other.totalCount), spacing(other.spacing),
      prefabSource{other.prefabSource.prefabName, other.prefabSource.poolSize, false},
      dataSource(other.dataSource) {}

void LoopScrollRect::RemapReferences(const CloneMap& map) { ScrollRect::RemapReferences(map); }

float LoopScrollRect::Offset() const {
  RectTransform* c = content.get();
  if (!c) return 0;
  // Scrolling on moves the content up or to the left, so y grows but x falls; the sign makes the
  // offset grow from 0 on both axes.
  return Vertical() ? c->anchoredPosition().y : -c->anchoredPosition().x;
}

void LoopScrollRect::SetOffset(float offset) {
  RectTransform* c = content.get();
  if (!c) return;
  const float step = Step();
  // The last item has no spacing after it: 10 items of 40 with spacing 10 take 490, and a view of
  // 200 limits the offset to 290. A list shorter than the view stays at 0.
  const float extent = step > 0 ? totalCount * step - spacing : 0;
  offset = std::clamp(offset, 0.0f, std::max(0.0f, extent - ViewExtent()));
  Vector2 p = c->anchoredPosition();
  (Vertical() ? p.y : p.x) = Vertical() ? offset : -offset;
  c->set_anchoredPosition(p);
}

float LoopScrollRect::ViewExtent() const {
  RectTransform* view = viewport.get() ? viewport.get() : dynamic_cast<RectTransform*>(transform());
  if (!view) return 0;
  Rect r = view->rect();
  return Vertical() ? r.height : r.width;
}

// 0 means that no extent has been measured yet; callers test for it before dividing.
float LoopScrollRect::Step() const { return cell_extent_ > 0 ? cell_extent_ + spacing : 0; }

void LoopScrollRect::SizeContent() {
  RectTransform* c = content.get();
  if (!c || Step() <= 0) return;
  RectTransform* view = viewport.get() ? viewport.get() : dynamic_cast<RectTransform*>(transform());
  const float across = view ? (Vertical() ? view->rect().width : view->rect().height) : 0;
  const float along = std::max(0.0f, totalCount * Step() - spacing);
  // Anchors and pivot at the top left make anchoredPosition the distance from the start, which
  // Offset and Place count on.
  c->set_anchorMin(kTopLeft);
  c->set_anchorMax(kTopLeft);
  c->set_pivot(kTopLeft);
  c->set_sizeDelta(Vertical() ? Vector2(across, along) : Vector2(along, across));
}

void LoopScrollRect::Place(RectTransform* cell, int index) const {
  const float at = index * Step();
  cell->set_anchorMin(kTopLeft);
  cell->set_anchorMax(kTopLeft);
  cell->set_pivot(kTopLeft);
  cell->set_anchoredPosition(Vertical() ? Vector2(0, -at) : Vector2(at, 0));
}

bool LoopScrollRect::AddAt(bool start) {
  RectTransform* c = content.get();
  const int index = start ? item_start_ - 1 : item_end_;
  if (!c || index < 0 || index >= totalCount) return false;
  RectTransform* cell = CreateCell(index);
  if (!cell) return false;
  if (cell->parent() != c) cell->SetParent(c, false);
  // Must come before Place, which needs the step. Later cells are not measured.
  if (cell_extent_ <= 0) cell_extent_ = Vertical() ? cell->rect().height : cell->rect().width;
  Place(cell, index);
  if (start) {
    cell->SetAsFirstSibling();
    cells_.emplace_front(cell);
    --item_start_;
  } else {
    cell->SetAsLastSibling();
    cells_.emplace_back(cell);
    ++item_end_;
  }
  return true;
}

// `cells_` must not be empty. The bounds change before the callback, so it sees a list without
// this cell; a destroyed cell still moves the bound but gets no callback.
void LoopScrollRect::RemoveAt(bool start) {
  Handle<RectTransform> cell = start ? cells_.front() : cells_.back();
  if (start) cells_.pop_front();
  else cells_.pop_back();
  const int index = start ? item_start_++ : --item_end_;
  if (RectTransform* live = cell.get()) CellScrolledOut(live, index);
}

void LoopScrollRect::ReturnAll() {
  std::deque<Handle<RectTransform>> cells;
  // The list is emptied first, so code run by ReturnCell does not find cells that are on their way
  // out.
  cells.swap(cells_);
  item_end_ = item_start_;
  for (auto& h : cells)
    if (RectTransform* cell = h.get()) ReturnCell(cell);
}

void LoopScrollRect::ClearCells() {
  ReturnAll();
  totalCount = 0;
  item_start_ = item_end_ = 0;
  SetOffset(0);
}

void LoopScrollRect::RefillCells(int offset) {
  ReturnAll();
  totalCount = std::max(totalCount, 0);
  offset = std::clamp(offset, 0, totalCount);
  item_start_ = item_end_ = offset;
  // The first cell has to exist before an item offset can be turned into a distance.
  if (cell_extent_ <= 0 && totalCount > 0) AddAt(false);
  SizeContent();
  SetOffset(offset * Step());
  UpdateItems();
}

void LoopScrollRect::RefreshCells() {
  // These cells lost their item to a smaller count, not to scrolling, so they go to ReturnCell and
  // not to CellScrolledOut.
  while (item_end_ > std::max(totalCount, 0) && !cells_.empty()) {
    Handle<RectTransform> cell = cells_.back();
    cells_.pop_back();
    --item_end_;
    if (RectTransform* live = cell.get()) ReturnCell(live);
  }
  DataSource& source = dataSource ? *dataSource : DefaultSource();
  int index = item_start_;
  // Walks a copy, because ProvideData may run code that changes `cells_`. Dead handles still
  // count, so later cells keep their right index.
  for (auto& h : std::deque<Handle<RectTransform>>(cells_)) {
    if (RectTransform* cell = h.get()) source.ProvideData(cell, index);
    ++index;
  }
  UpdateItems();
}

void LoopScrollRect::UpdateItems() {
  if (!content.alive()) return;
  totalCount = std::max(totalCount, 0);
  if (cell_extent_ <= 0) {
    if (totalCount == 0) return;
    if (cells_.empty()) {
      item_start_ = item_end_ = std::clamp(item_start_, 0, totalCount - 1);
      if (!AddAt(false)) return;
    }
  }
  const float step = Step();
  if (step <= 0) return;  // cells of no extent and no spacing: no window to keep
  SizeContent();
  // Like the engine's scroll view at rest, a bounded list brings content
  // left past its end (after the count shrank) back into range.
  if (movementType != MovementType::Unrestricted) SetOffset(Offset());
  const float offset = Offset();
  // Step 50, offset 120 and view 200 give floor(2.4) = 2 and ceil(6.4) = 7, so items 2 to 6 get
  // cells, cut ones included. The clamps cover an unrestricted list pulled past either end.
  const int first = std::clamp(static_cast<int>(std::floor(offset / step)), 0, totalCount);
  const int last = std::clamp(static_cast<int>(std::ceil((offset + ViewExtent()) / step)), first, totalCount);
  while (item_start_ < first && !cells_.empty()) RemoveAt(true);
  while (item_end_ > last && !cells_.empty()) RemoveAt(false);
  // After a jump beyond the old window nothing is left to extend, so the range restarts at `first`
  // instead of filling every item in between.
  if (cells_.empty()) item_start_ = item_end_ = first;
  // A failed AddAt leaves the bound where it was, so without the break this would loop forever.
  while (item_start_ > first)
    if (!AddAt(true)) break;
  while (item_end_ < last)
    if (!AddAt(false)) break;
}

}  // namespace hestrel
