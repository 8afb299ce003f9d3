/*
 * Answers a virtualised scroller's questions from one cell template and a stored count, and lets a
 * handler fill each cell as the scroller asks for it. InitScroller makes the controller the
 * scroller's delegate, and RefreshScroller only changes the count and reloads, so InitScroller has
 * to come first. Control then comes back through GetNumberOfCells, GetCellViewSize and
 * GetCellView, which read the shared cellCount, cellView and _handle.
 */
#include "ui/scroller_controller.h"

#include <algorithm>
#include <exception>
#include <string>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/toolkit/rect_transform.h"

namespace hestrel {

namespace {

// An exception from a handler stops here and is logged, so one failing cell does not unwind
// through the scroller's own code.
template <class F>
void Guarded(const char* what, F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    Log::Error(std::string("ScrollerController: the ") + what + " failed: " + e.what());
  }
}

}  // namespace

// Gives 0 when the object's transform is not a RectTransform.
float CellView::GetCellWidth() const {
  auto* rt = dynamic_cast<RectTransform*>(transform());
  return rt ? rt->rect().width : 0;
}

float CellView::GetCellHigh() const {
  auto* rt = dynamic_cast<RectTransform*>(transform());
  return rt ? rt->rect().height : 0;
}

// The copy starts with an empty tempcell, since that handle names a cell last served by this
// controller.
std::unique_ptr<Component> ScrollerController::Clone() const {
  auto copy = std::make_unique<ScrollerController>();
  copy->myScroller = myScroller;
  copy->cellView = cellView;
  copy->returnHigh = returnHigh;
  copy->cellCount = cellCount;
  copy->_handle = _handle;
  copy->_RecycleAction = _RecycleAction;
  return copy;
}

void ScrollerController::RemapReferences(const CloneMap& map) {
  myScroller = map.Map(myScroller);
  cellView = map.Map(cellView);
}

// `member` only names the caller in the warning; callers must test the result for null.
EnhancedScroller* ScrollerController::Scroller(const char* member) const {
  EnhancedScroller* s = myScroller.get();
  if (!s) Log::Warning(std::string("ScrollerController.") + member + ": no scroller is set");
  return s;
}

void ScrollerController::InitScroller(int count) {
  // Stored before the scroller is looked up, so the count is kept even when no scroller is set.
  cellCount = count;
  if (EnhancedScroller* s = Scroller("InitScroller")) {
    s->SetDelegate(this, this);
    s->ReloadData(0);
  }
}

void ScrollerController::RefreshScroller(int count, float scrollPositionFactor) {
  cellCount = count;
  if (EnhancedScroller* s = Scroller("RefreshScroller")) s->ReloadData(scrollPositionFactor);
}

void ScrollerController::ClearAll() {
  if (EnhancedScroller* s = Scroller("ClearAll")) s->ClearAll();
}

void ScrollerController::ClearActive() {
  if (EnhancedScroller* s = Scroller("ClearActive")) s->ClearActive();
}

void ScrollerController::ClearRecycled() {
  if (EnhancedScroller* s = Scroller("ClearRecycled")) s->ClearRecycled();
}

void ScrollerController::ToggleLoop() {
  if (EnhancedScroller* s = Scroller("ToggleLoop")) s->ToggleLoop();
}

void ScrollerController::JumpToDataIndex(int dataIndex, float scrollerOffset, float cellOffset, bool) {
  if (EnhancedScroller* s = Scroller("JumpToDataIndex")) s->JumpToDataIndex(dataIndex, scrollerOffset, cellOffset, true);
}

void ScrollerController::AddRycycleAction(RecycleAction action) {
  _RecycleAction = std::move(action);
  EnhancedScroller* s = Scroller("AddRycycleAction");
  if (!s) return;
  // The closure holds a handle, not a bare pointer, because the scroller can outlive this
  // controller. It reads _RecycleAction at call time, so clearing the action is enough to silence
  // it.
  s->cellViewWillRecycle = [self = Handle<ScrollerController>(this)](EnhancedScrollerCellView* cell) {
    ScrollerController* me = self.get();
    if (!me || !me->_RecycleAction || !cell) return;
    Guarded("recycle action", [&] { me->_RecycleAction(dynamic_cast<RectTransform*>(cell->transform())); });
  };
}

int ScrollerController::GetNumberOfCells(EnhancedScroller&) { return std::max(cellCount, 0); }

float ScrollerController::GetCellViewSize(EnhancedScroller&, int) {
  // The size is the template's own, so it is the same for each data index.
  const CellView* t = cellView.get();
  if (!t) return 0;
  return returnHigh ? t->GetCellHigh() : t->GetCellWidth();
}

EnhancedScrollerCellView* ScrollerController::GetCellView(EnhancedScroller& scroller, int dataIndex, int cellIndex) {
  EnhancedScrollerCellView* cell = scroller.GetCellView(cellView.get());
  if (!cell) return nullptr;
  // The handler may destroy the cell. The handle notices that, and the return below then gives
  // null instead of a dangling pointer.
  Handle<EnhancedScrollerCellView> kept(cell);
  tempcell = dynamic_cast<CellView*>(cell);
  cell->gameObject()->SetActive(true);
  // Without a handler the cell is still returned, active but not filled in.
  if (!_handle) {
    Log::Error("ScrollerController: no change-item handler for data index " + std::to_string(dataIndex));
    return cell;
  }
  Guarded("change-item handler", [&] { _handle(dynamic_cast<RectTransform*>(cell->transform()), dataIndex, cellIndex); });
  return kept.get();
}

}  // namespace hestrel
