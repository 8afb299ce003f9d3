#pragma once

// ScrollerController: hands the virtualised scroller's questions (how many
// cells, how big, which cell) to a script handler, with one cell template.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "runtime/core/component.h"
#include "runtime/core/object.h"
#include "runtime/toolkit/enhanced_scroller.h"

namespace hestrel {

class RectTransform;

// The template's cell view: its size is its own rectangle's.
class CellView : public EnhancedScrollerCellView {
 public:
  std::string TypeName() const override { return "CellView"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  float GetCellWidth() const;
  float GetCellHigh() const;
};

class ScrollerController : public Behaviour, public IEnhancedScrollerDelegate {
 public:
  using ChangeItem = std::function<void(RectTransform* cell, int dataIndex, int cellIndex)>;
  using RecycleAction = std::function<void(RectTransform* cell)>;

  std::string TypeName() const override { return "ScrollerController"; }
  std::unique_ptr<Component> Clone() const override;
  void RemapReferences(const CloneMap& map) override;

  Handle<EnhancedScroller> myScroller;
  Handle<CellView> cellView;
  Handle<CellView> tempcell;
  bool returnHigh = false;
  int cellCount = 0;
  ChangeItem _handle;
  RecycleAction _RecycleAction;

  void InitScroller(int count);
  void RefreshScroller(int count, float scrollPositionFactor);
  void ClearAll();
  void ClearActive();
  void ClearRecycled();
  void ToggleLoop();
  // At once, no tween; spacing always counts, whatever `useSpacing` says.
  void JumpToDataIndex(int dataIndex, float scrollerOffset, float cellOffset, bool useSpacing);
  void AddChangeItemListener(ChangeItem handle) { _handle = std::move(handle); }
  void AddRycycleAction(RecycleAction action);

  int GetNumberOfCells(EnhancedScroller& scroller) override;
  float GetCellViewSize(EnhancedScroller& scroller, int dataIndex) override;
  EnhancedScrollerCellView* GetCellView(EnhancedScroller& scroller, int dataIndex, int cellIndex) override;

 private:
  EnhancedScroller* Scroller(const char* member) const;
};

}  // namespace hestrel
