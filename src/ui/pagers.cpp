/*
 * Drives horizontal scroll views that settle on pages, and keeps a row of toggles in step with one
 * of them. Both pagers work in the scroll view's normalised position, from 0 to 1: a drag's end
 * picks the nearest page and stores it in `targethorizontal`, and Update moves the view towards
 * it. Listeners run in the middle of a page change and may destroy the pager, hence the handles
 * that check for survival. ScrollPageMark hooks itself to a ScrollPage in Awake and adds or
 * removes toggles as the page count changes.
 */
#include "ui/pagers.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/game_object.h"
#include "runtime/core/math.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/scroll_rect.h"
#include "runtime/toolkit/toggle.h"

namespace hestrel {

namespace {

float Width(Transform* t) {
  auto* rt = dynamic_cast<RectTransform*>(t);
  return rt ? rt->rect().width : 0;
}

// The index of the smallest `distance(i)`; the lower index on a tie.
template <class F>
int Nearest(std::size_t count, F distance) {
  int best = 0;
  // Starting at infinity lets any finite distance win. With a count of 0 the result is still 0, so
  // callers check for an empty list before using it as an index.
  float best_d = INFINITY;
  for (std::size_t i = 0; i < count; ++i) {
    const float d = distance(i);
    if (d < best_d) {
      best_d = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

}  // namespace

void PageView::Awake() {
  rect = GetComponent<ScrollRect>();
  MeasurePages();
}

void PageView::MeasurePages() {
  posList.clear();
  ScrollRect* sr = rect.get();
  RectTransform* content = sr ? sr->content.get() : nullptr;
  const int n = content ? content->childCount() : 0;
  if (n < 2) {
    posList = {0, 1};
    return;
  }
  const float c = Width(content), w = Width(transform());
  // The ends are fixed at 0 and 1 and the steps between are view widths over the scrollable
  // length. A content 400 wide in a view of 100 with four children gives 0, 1/3, 2/3, 1.
  posList.push_back(0);
  for (int i = 1; i < n - 1; ++i)
    posList.push_back(c - w > 0 ? w * i / (c - w) : static_cast<float>(i) / (n - 1));
  posList.push_back(1);
}

void PageView::Update() {
  ScrollRect* sr = rect.get();
  if (!sr || isDrag || stopMove) return;
  startTime += Time::deltaTime();
  // The blend factor grows with the time since release, so the move speeds up and lands exactly on
  // the target once it reaches 1. With `smooting` at 4 that takes at most a quarter of a second.
  const float t = startTime * smooting;
  sr->set_horizontalNormalizedPosition(Mathf::Lerp(sr->horizontalNormalizedPosition(), targethorizontal, t));
  if (t >= 1) stopMove = true;
}

void PageView::OnBeginDrag(PointerEventData&) {
  isDrag = true;
  if (ScrollRect* sr = rect.get()) startDragHorizontal = sr->horizontalNormalizedPosition();
}

void PageView::OnEndDrag(PointerEventData&) {
  ScrollRect* sr = rect.get();
  if (!sr || posList.empty()) {
    isDrag = false;
    return;
  }
  const float pos = sr->horizontalNormalizedPosition();
  // The release point is carried on by the drag's travel: from 0.2 to 0.3 with a sensitivity of 2
  // aims at 0.5. The clamp keeps the aim within the scroll range.
  const float p = std::clamp(pos + (pos - startDragHorizontal) * sensitivity, 0.0f, 1.0f);
  const int index = Nearest(posList.size(), [&](std::size_t i) { return std::fabs(posList[i] - p); });
  SetPageIndex(index);
  targethorizontal = posList[index];
  isDrag = false;
  startTime = 0;
  stopMove = false;
}

void PageView::pageTo(int index) {
  if (index < 0 || index >= static_cast<int>(posList.size())) return;
  if (ScrollRect* sr = rect.get()) sr->set_horizontalNormalizedPosition(posList[index]);
  SetPageIndex(index);
}

void PageView::SetPageIndex(int index) {
  if (currentPageIndex == index) return;
  currentPageIndex = index;
  // The first listener may destroy this view, so `func` is read only if the handle is still live.
  Handle<PageView> self(this);
  if (OnPageChanged) OnPageChanged(index);
  if (self && func) func(index);
}

float ScrollPage::prePos = 0;
float ScrollPage::thresholdValue = 0;

void ScrollPage::Start() {
  rect = GetComponent<ScrollRect>();
  startime = Time::time();
}

void ScrollPage::Update() {
  ScrollRect* sr = rect.get();
  if (!sr || Time::time() < startime + delay) return;
  CountPages();
  if (!isDrag && !pages.empty())
    sr->set_horizontalNormalizedPosition(
        Mathf::Lerp(sr->horizontalNormalizedPosition(), targethorizontal, Time::deltaTime() * smooting));
}

void ScrollPage::CountPages() {
  RectTransform* content = rect->content.get();
  int count = 0;
  if (content)
    for (Transform* child : content->children()) count += child->gameObject()->activeSelf() ? 1 : 0;
  if (count != static_cast<int>(pages.size())) {
    pages.clear();
    // A single page sits at 0, which also avoids dividing by zero; four pages sit at 0, 1/3, 2/3
    // and 1.
    for (int i = 0; i < count; ++i) pages.push_back(count == 1 ? 0.0f : static_cast<float>(i) / (count - 1));
    // The listener hears of the new count even when the page stays the same.
    currentPageIndex = -1;
    if (count > 0) Snap();  // with no pages there is nothing to snap to
  }
  switch (pages.size()) {
    case 2: thresholdValue = 0.5f; break;
    case 3: thresholdValue = 0.2f; break;
    case 4: thresholdValue = 0.11f; break;
    case 5:
    case 6: thresholdValue = 0.1f; break;
    default: thresholdValue = 0; break;
  }
}

void ScrollPage::OnBeginDrag(PointerEventData&) { isDrag = true; }

void ScrollPage::OnEndDrag(PointerEventData&) { Snap(); }

void ScrollPage::Snap() {
  isDrag = false;
  ScrollRect* sr = rect.get();
  if (!sr || pages.empty()) return;
  const float pos = sr->horizontalNormalizedPosition();
  // Nearest compares pages with pos - v, so v shifts the aim along the direction of travel since
  // the last snap. With three pages, a threshold of 0.2 and a move from 0 to 0.1, the aim is 0.3
  // and page 1 at 0.5 wins over page 0.
  const float v = pos < prePos ? thresholdValue : -thresholdValue;
  prePos = pos;
  const int index = Nearest(pages.size(), [&](std::size_t i) { return std::fabs(v + (pages[i] - pos)); });
  if (index != currentPageIndex) {
    currentPageIndex = index;
    Handle<ScrollPage> self(this);
    if (OnPageChanged) OnPageChanged(static_cast<int>(pages.size()), index);
    if (!self) return;
  }
  targethorizontal = pages[index];
}

void ScrollPageMark::Awake() {
  if (ScrollPage* page = scrollPage.get())
    page->OnPageChanged = [self = Handle<ScrollPageMark>(this)](int count, int index) {
      if (ScrollPageMark* mark = self.get()) mark->OnScrollPageChanged(count, index);
    };
}

void ScrollPageMark::OnScrollPageChanged(int pageCount, int currentPageIndex) {
  // Dead handles go first, so the size compared below counts live toggles.
  std::erase_if(toggleList, [](const Handle<Toggle>& t) { return !t.alive(); });
  Toggle* prefab = togglePrefab.get();
  ToggleGroup* group = toggleGroup.get();
  while (prefab && group && pageCount >= 1 && static_cast<int>(toggleList.size()) < pageCount) {
    Toggle* toggle = Instantiate(prefab);
    if (!toggle) break;
    toggle->gameObject()->SetActive(true);
    toggle->transform()->SetParent(group->transform(), false);
    toggle->transform()->set_localScale(Vector3::one());
    toggle->transform()->set_localPosition(Vector3::zero());
    toggleList.emplace_back(toggle);
  }
  // The floor of 0 ends the loop on an empty list even for a negative page count. The entry leaves
  // the list before its object is destroyed.
  while (static_cast<int>(toggleList.size()) > std::max(pageCount, 0)) {
    Handle<Toggle> last = toggleList.back();
    toggleList.pop_back();
    if (Toggle* t = last.get()) DestroyImmediate(t->gameObject());
  }
  if (currentPageIndex >= 0 && currentPageIndex < static_cast<int>(toggleList.size()))
    toggleList[currentPageIndex]->set_isOn(true);
}

}  // namespace hestrel
