#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/object.h"
#include "runtime/toolkit/rect_transform.h"

namespace hestrel {

class EnhancedScroller;
class ScrollRect;

// A cell of the virtualised scroller. Cells made from one template share its
// identifier, and the scroller hands recycled ones out again by it.
class EnhancedScrollerCellView : public Behaviour {
 public:
  std::string TypeName() const override { return "EnhancedScrollerCellView"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  std::string cellIdentifier;
  int dataIndex = -1;
  int cellIndex = -1;
  bool active = false;
};

// What the scroller asks of its owner.
class IEnhancedScrollerDelegate {
 public:
  virtual ~IEnhancedScrollerDelegate() = default;
  virtual int GetNumberOfCells(EnhancedScroller& scroller) = 0;
  virtual float GetCellViewSize(EnhancedScroller& scroller, int dataIndex) = 0;
  virtual EnhancedScrollerCellView* GetCellView(EnhancedScroller& scroller, int dataIndex, int cellIndex) = 0;
};

// A list over the scroll view on the same object that keeps cell views only
// for the data in view. Sizes come from the delegate, one per data index;
// cells sit one after another from the content's start, `spacing` apart.
// When the content moves (seen in LateUpdate, or set through
// set_ScrollPosition) the cells that left the view are recycled, after the
// will-recycle hook, and the delegate is asked for the ones that came in.
// Cells cleared away come back at the next reload or move.
class EnhancedScroller : public Behaviour {
 public:
  enum class ScrollDirection { Vertical, Horizontal };

  std::string TypeName() const override { return "EnhancedScroller"; }
  std::unique_ptr<Component> Clone() const override;

  ScrollDirection scrollDirection = ScrollDirection::Vertical;
  float spacing = 0;
  bool loop = false;  // kept and toggled; headless the list does not wrap
  std::function<void(EnhancedScrollerCellView*)> cellViewWillRecycle;

  // The delegate is a component (its liveness is watched) or null.
  void SetDelegate(IEnhancedScrollerDelegate* d, Component* owner);
  IEnhancedScrollerDelegate* Delegate() const { return owner_.alive() ? delegate_ : nullptr; }

  // Recycles every cell, asks for the count and sizes again and shows the
  // list at `scrollPositionFactor` (0 start, 1 end) of its scroll range.
  void ReloadData(float scrollPositionFactor = 0);
  // Scrolls at once so that the point `cellOffset` of the way into the
  // data's cell sits `scrollerOffset` of the way into the view. With
  // `useSpacing` the spacing before the cell counts as part of it. An index
  // outside the data is refused with a warning.
  void JumpToDataIndex(int dataIndex, float scrollerOffset = 0, float cellOffset = 0, bool useSpacing = true);
  // A recycled cell made from `cellPrefab` (same identifier), or a new copy
  // of it under the content.
  EnhancedScrollerCellView* GetCellView(EnhancedScrollerCellView* cellPrefab);
  void ClearAll();       // every cell, active and recycled, destroyed
  void ClearActive();    // the active ones destroyed
  void ClearRecycled();  // the recycled ones destroyed
  void ToggleLoop();

  int NumberOfCells() const { return static_cast<int>(sizes_.size()); }
  float ScrollPosition() const;
  void set_ScrollPosition(float position);
  float ScrollSize() const;  // the range the position moves in
  const std::vector<Handle<EnhancedScrollerCellView>>& activeCells() const { return active_; }
  int recycledCount() const { return static_cast<int>(recycled_.size()); }

 protected:
  // Follows the content when something else (a drag) moved it.
  void LateUpdate() override;

 private:
  bool Vertical() const { return scrollDirection == ScrollDirection::Vertical; }
  RectTransform* Content() const;
  float ViewExtent() const;
  float TotalExtent() const;
  // The data index whose cell covers `position` (clamped to the data).
  int IndexAt(float position) const;
  void Refresh();
  void Recycle(EnhancedScrollerCellView* cell);
  void RecycleAll();

  IEnhancedScrollerDelegate* delegate_ = nullptr;
  Handle<Component> owner_;
  std::vector<float> sizes_;
  std::vector<float> starts_;  // each cell's start along the axis
  std::vector<Handle<EnhancedScrollerCellView>> active_;
  std::vector<Handle<EnhancedScrollerCellView>> recycled_;
  float shown_position_ = -1;  // the scroll position the cells were laid out for
};

}  // namespace hestrel
