/*
 * Lays out a scrolling grid with a small pool of cell objects that are renamed and moved as lines
 * enter and leave the view. Start finds the scroll view and measures the template, ReBuild
 * computes the window size and start position, and SetChildCount fills the pool and sizes the
 * content. Scrolling then reaches OnScroll, which calls UpdateRectItem when the first line
 * changes. The cell's name is the record of which index it shows, so UpdateRectItem reads names
 * back to decide which cells stay. Handlers may call back into the grid; pass_ lets the
 * interrupted layout notice this.
 */
#include "ui/grid_view.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <exception>
#include <optional>
#include <string_view>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/scroll_rect.h"

namespace hestrel {

namespace {

// With this anchor and pivot, y falls from line to line in a vertical grid, so cells have negative
// y and the content's y grows as it scrolls down.
constexpr Vector2 kTopLeft{0, 1};

// A cell's name as its data index; none for a name that is not a decimal
// integer (such a cell counts as free).
std::optional<int> IndexOf(std::string_view name) {
  // The whole name must parse: "12" gives 12, while "12a" or a number too large for int gives
  // none.
  int value = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
  if (name.empty() || ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return value;
}

// Whole lines needed for a cells at b per line: 7 cells at 3 per line give (7 + 2) / 3 = 3. b must
// be positive.
int Ceil(int a, int b) { return a <= 0 ? 0 : (a + b - 1) / b; }

// The product, kept inside int's range.
int Times(long long a, long long b) { return static_cast<int>(std::clamp(a * b, (long long)INT_MIN, (long long)INT_MAX)); }

}  // namespace

// The grid's own listener on its scroll view's value change; ReBuild finds
// it by type to replace it.
struct UIGridView::ScrollStep {
  // A handle rather than a pointer, so a step that outlives its grid does nothing.
  hestrel::Handle<UIGridView> grid;
  void operator()(Vector2) const {
    if (UIGridView* g = grid.get()) g->OnScroll();
  }
};

// Copies the settings and the handler but no built state; sharing items or content would make two
// grids move the same cells. The copy builds its own in Start.
std::unique_ptr<Component> UIGridView::Clone() const {
  auto copy = std::make_unique<UIGridView>();
  copy->_handle = _handle;
  copy->arrangement = arrangement;
  copy->horizontalAlign = horizontalAlign;
  copy->verticalAlign = verticalAlign;
  copy->viewPort = viewPort;
  copy->rowSpace = rowSpace;
  copy->columuSpace = columuSpace;
  copy->marginTop = marginTop;
  copy->marginBottom = marginBottom;
  copy->marginLeft = marginLeft;
  copy->marginRight = marginRight;
  copy->maxPerLine = maxPerLine;
  copy->childCount = childCount;
  copy->item = item;
  return copy;
}

void UIGridView::RemapReferences(const CloneMap& map) { item = map.Map(item); }

void UIGridView::Start() {
  if (maxPerLine < 1) maxPerLine = 1;
  items.clear();
  contains.clear();
  outOfContains.clear();
  scrollRect = GetComponent<ScrollRect>();
  content = scrollRect ? scrollRect->content : nullptr;
  if (!content) {
    Log::Info("ScrollRect " + gameObject()->name() + " Has No Content, Please Check And Retry.");
    return;
  }
  // Must come before ReBuild, which needs itemSize; a cloned grid has the template but not its
  // size.
  if (item) SetItem(item.get());
  content->set_anchorMin(kTopLeft);
  content->set_anchorMax(kTopLeft);
  content->set_pivot(kTopLeft);
  ReBuild();
}

// Null is ignored, so the current template stays. The pivot is changed on the template itself, and
// a new size reaches the window and start position only at the next ReBuild.
void UIGridView::SetItem(GameObject* child) {
  if (!child) return;
  item = child;
  if (auto* rt = dynamic_cast<RectTransform*>(child->transform())) {
    rt->set_pivot(kTopLeft);
    itemSize = {rt->rect().width, rt->rect().height};
  }
}

void UIGridView::ReBuild() {
  if (!scrollRect || !content || !item) return;
  if (maxPerLine < 1) maxPerLine = 1;  // a line of no cells would divide by zero
  // Raised before the pool is cleared, so an UpdateRectItem whose handler called ReBuild stops
  // instead of using old positions in items.
  ++pass_;
  items.clear();
  contains.clear();
  outOfContains.clear();
  // The old cells are only hidden; CreateItem takes them up again by child position. The loop
  // walks a copy of the list, so changes to the children do not disturb it.
  for (Transform* child : std::vector<Transform*>(content->children())) child->gameObject()->SetActive(false);
  const float w = itemSize.x, h = itemSize.y, m = static_cast<float>(maxPerLine);
  const float extent = Vertical() ? h : w;
  if ((Vertical() || Horizontal()) && extent <= 0) {
    Log::Warning("UIGridView " + gameObject()->name() + ": the cell template has no size; the grid is not built");
    totalCount = 0;
    return;
  }
  if (Vertical()) {
    // The extra line covers a partly scrolled view: a view of 250 with cells of 100 gives
    // ceil(2.5) + 1 = 4 lines.
    totalCount = static_cast<int>(std::ceil(viewPort.y / h)) + 1;
    float x = marginLeft;
    // Centres the full line and ignores the side margins: a view of 400 with three cells of 100
    // and gaps of 10 gives 200 - 160 = 40.
    if (horizontalAlign == HorizontalAlign::Middle) x = viewPort.x * 0.5f - (w * m + columuSpace * (m - 1)) * 0.5f;
    else if (horizontalAlign == HorizontalAlign::Right) x = viewPort.x - marginRight - w * m - columuSpace * (m - 1);
    startPos = {x, -marginTop};
  } else if (Horizontal()) {
    totalCount = static_cast<int>(std::ceil(viewPort.x / w)) + 1;
    float y = -marginTop;
    if (verticalAlign == VerticalAlign::Middle) y = -(viewPort.y * 0.5f - (h * m + rowSpace * (m - 1)) * 0.5f);
    else if (verticalAlign == VerticalAlign::Bottom) y = -(viewPort.y - marginBottom - h * m - rowSpace * (m - 1));
    startPos = {marginLeft, y};
  }
  SetChildCount(childCount, false);
  BackTop();
  ScrollRect* sr = scrollRect.get();
  // Removes this grid's earlier step and those of destroyed grids, so repeated rebuilds do not
  // pile up calls.
  sr->onValueChanged.RemoveListenersIf([this](const std::function<void(Vector2)>& l) {
    const ScrollStep* step = l.target<ScrollStep>();
    return step && (!step->grid.alive() || step->grid.get() == this);
  });
  sr->onValueChanged.AddListener(ScrollStep{this});
}

Vector3 UIGridView::GetPosition(int index) const {
  const int m = std::max(maxPerLine, 1);
  const int c = index % m, l = index / m;
  if (Vertical())
    return {startPos.x + c * (itemSize.x + columuSpace), startPos.y - l * (itemSize.y + rowSpace), 0};
  return {startPos.x + l * (itemSize.x + columuSpace), startPos.y - c * (itemSize.y + rowSpace), 0};
}

// Here index is a place in the pool as well as the first data index. A missing template returns
// false, which ends the filling loop in SetChildCount.
bool UIGridView::CreateItem(int index) {
  RectTransform* c = content.get();
  GameObject* cell = nullptr;
  if (c->childCount() > index) {
    cell = c->GetChild(index)->gameObject();
  } else {
    GameObject* original = item.get();
    if (!original) return false;
    cell = Instantiate(original, c);
    cell->transform()->set_localScale(Vector3::one());
  }
  cell->set_name(std::to_string(index));
  cell->transform()->set_localPosition(GetPosition(index));
  items.emplace_back(cell->transform());
  return true;
}

void UIGridView::SetChildCount(int value, bool /*forceRender*/) {
  childCount = std::max(value, 0);
  if (totalCount <= 0 || !content) return;
  const int m = std::max(maxPerLine, 1);
  // The pool never needs more than one window of cells: 100 items with 4 lines of 3 need 12. It
  // grows here but does not shrink; spare cells are hidden later.
  const int want = std::min(value, Times(totalCount, m));
  while (static_cast<int>(items.size()) < want)
    if (!CreateItem(static_cast<int>(items.size()))) break;
  RectTransform* c = content.get();
  const int lines = Ceil(childCount, m);
  const int gaps = std::max(lines - 1, 0);
  Vector2 at = c->anchoredPosition();
  if (Vertical()) {
    const float height = marginTop + marginBottom + itemSize.y * lines + rowSpace * gaps;
    c->set_sizeDelta({viewPort.x, height});
    // After the content shrinks, this pulls the scroll position back to the new end: height 180 in
    // a view of 100 allows at most 80. Content that fits the view is not moved.
    if (height > viewPort.y && at.y > height - viewPort.y) c->set_anchoredPosition({at.x, height - viewPort.y});
  } else if (Horizontal()) {
    const float width = marginLeft + marginRight + itemSize.x * lines + columuSpace * gaps;
    c->set_sizeDelta({width, viewPort.y});
    if (width > viewPort.x && at.x < viewPort.x - width) c->set_anchoredPosition({viewPort.x - width, at.y});
  }
  // Runs after the move above because GetCurLineIndex reads the content's position.
  UpdateRectItem(GetCurLineIndex(), true);
}

int UIGridView::GetCurLineIndex() const {
  RectTransform* c = content.get();
  if (!c) return 0;
  float v = 0, step = 0;
  if (Vertical()) {
    v = c->anchoredPosition().y;
    // Pulled past the start, the position becomes a constant, so pulling further does not change
    // the line. With marginTop 10 and a step of 55 the line is floor(10.1 / 55) = 0.
    if (v <= -0.1f) v = -0.1f - marginTop;
    step = itemSize.y + rowSpace;
  } else if (Horizontal()) {
    v = c->anchoredPosition().x;
    if (v >= 0.1f) v = 0.1f - marginLeft;
    step = itemSize.x + columuSpace;
  } else {
    return 0;
  }
  if (!(step > 0)) return 0;
  const double line = std::floor(std::fabs(v) / step);
  // Capped before the cast, since converting a double outside int's range is undefined.
  return line >= INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(line);
}

void UIGridView::Notify(Transform* cell, int index) const {
  if (!_handle) return;
  // A handler's exception stops here, so the remaining cells of the layout are still placed.
  try {
    _handle(cell, index);
  } catch (const std::exception& e) {
    Log::Error(std::string("UIGridView: the change-item handler failed: ") + e.what());
  }
}

void UIGridView::UpdateRectItem(int curLineIndex, bool forceRender) {
  if (curLineIndex < 0) return;
  const int pass = ++pass_;
  const int m = std::max(maxPerLine, 1);
  startIndex = Times(curLineIndex, m);
  endIndex = std::min(Times(m, static_cast<long long>(curLineIndex) + totalCount), childCount);
  contains.clear();
  outOfContains.clear();
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    Transform* t = items[i].get();
    if (!t) continue;  // destroyed from outside: never handed out again
    std::optional<int> index = IndexOf(t->gameObject()->name());
    // A second cell bearing an index already found counts as free, which keeps one cell per index.
    if (!index || *index < startIndex || *index >= endIndex || contains.count(*index)) {
      outOfContains.push_back(i);  // deactivated below unless it is taken at once
    } else {
      t->gameObject()->SetActive(true);
      contains[*index] = i;
    }
  }
  for (int index = startIndex; index < endIndex; ++index) {
    auto it = contains.find(index);
    Transform* cell = nullptr;
    if (it == contains.end()) {
      // Can happen when cells were destroyed or could not be created; the remaining indices stay
      // without a cell.
      if (outOfContains.empty()) break;
      const int pos = outOfContains.front();
      outOfContains.pop_front();
      cell = items[pos].get();
      if (!cell) continue;
      cell->gameObject()->SetActive(true);
      cell->set_localPosition(GetPosition(index));
      cell->gameObject()->set_name(std::to_string(index));
      contains[index] = pos;
    } else if (forceRender) {
      cell = items[it->second].get();
      if (!cell) continue;
    } else {
      continue;
    }
    Notify(cell, index);
    // By now contains and outOfContains belong to the inner layout, and scrollLineIndex is its
    // result too, so nothing more may be written.
    if (pass_ != pass) return;  // the handler laid the grid out again itself
  }
  for (int pos : outOfContains)
    if (Transform* t = items[pos].get()) t->gameObject()->SetActive(false);
  scrollLineIndex = curLineIndex;
}

// The count grows by one whatever the index, and the visible cells go to the handler during this
// call, so the data must be changed first.
void UIGridView::AddChild(int index) {
  if (index < 0) return;
  const int m = std::max(maxPerLine, 1);
  startIndex = Times(scrollLineIndex, m);
  endIndex = Times(m, static_cast<long long>(scrollLineIndex) + totalCount);
  SetChildCount(childCount + 1, false);
}

// As in AddChild, the handler runs during the call, so the entry must already be gone from the
// data.
void UIGridView::RemoveChild(int index) {
  if (index < 0 || index >= childCount) return;
  const int m = std::max(maxPerLine, 1);
  startIndex = Times(scrollLineIndex, m);
  endIndex = Times(m, static_cast<long long>(scrollLineIndex) + totalCount);
  SetChildCount(childCount - 1, false);
}

void UIGridView::BackTop() {
  RectTransform* c = content.get();
  if (!c) return;
  c->set_localPosition(Vector3::zero());
  UpdateRectItem(0, true);
}

void UIGridView::BackBottom() {
  RectTransform* c = content.get();
  if (!c) return;
  const Rect r = c->rect();
  if (Vertical()) c->set_localPosition({0, r.height - viewPort.y, 0});
  else if (Horizontal()) c->set_localPosition({viewPort.x - r.width, 0, 0});
  UpdateRectItem(Ceil(childCount, std::max(maxPerLine, 1)) - totalCount + 1, true);
}

// For data that changed while the count stayed the same: each visible cell goes to the handler
// again.
void UIGridView::RefreshViewItem() { UpdateRectItem(scrollLineIndex, true); }

void UIGridView::set_ViewPort(Vector2 port) {
  const Vector2 d{port.x - viewPort.x, port.y - viewPort.y};
  // Differences below about 0.00001 are ignored. The window size and start position follow only at
  // the next ReBuild.
  if (d.sqrMagnitude() >= 1e-10f) viewPort = port;
}

void UIGridView::OnScroll() {
  const int line = GetCurLineIndex();
  // Moving within one line costs no layout, and without forceRender only cells that take a new
  // index reach the handler.
  if (line != scrollLineIndex) UpdateRectItem(line, false);
}

}  // namespace hestrel
