#pragma once

// Snapping pagers over a horizontal scroll view, and the page marks that
// follow one. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/object.h"
#include "runtime/toolkit/event_system.h"

namespace hestrel {

class ScrollRect;
class Toggle;
class ToggleGroup;

// Pages at fixed normalised positions; a drag snaps to the nearest page
// (moved on by the drag's travel times `sensitivity`) and glides there.
class PageView : public Behaviour, public IBeginDragHandler, public IEndDragHandler {
 public:
  std::string TypeName() const override { return "PageView"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Handle<ScrollRect> rect;
  float targethorizontal = 0;
  bool isDrag = false;
  std::vector<float> posList;
  int currentPageIndex = -1;
  std::function<void(int)> OnPageChanged;
  std::function<void(int)> func;
  bool stopMove = true;
  float smooting = 4;
  float sensitivity = 0;
  float startTime = 0;
  float startDragHorizontal = 0;

  void AddItemEventListener(std::function<void(int)> fun) { func = std::move(fun); }
  // Shows page `index` at once; an index outside the pages is ignored.
  void pageTo(int index);
  void OnBeginDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;
  // The pages from the content: its width C, this view's width W and its
  // child count N give 0, W/(C - W), ..., W(N - 2)/(C - W), 1. Fewer than
  // two children give [0, 1]; a content no wider than the view gives N
  // evenly spaced pages.
  void MeasurePages();

 protected:
  void Awake() override;
  void Update() override;

 private:
  void SetPageIndex(int index);
};

// Pages spread evenly over the active children of the content, counted
// each frame (after `delay`); a release snaps to the page nearest the
// release moved by a threshold in the direction of travel.
class ScrollPage : public Behaviour, public IBeginDragHandler, public IEndDragHandler {
 public:
  std::string TypeName() const override { return "ScrollPage"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Handle<ScrollRect> rect;
  std::vector<float> pages;
  int currentPageIndex = -1;
  float smooting = 5;
  float targethorizontal = 0;
  bool isDrag = false;
  std::function<void(int pageCount, int index)> OnPageChanged;
  float startime = 0;
  float delay = 0.1f;
  // Shared by every pager, as the scenes expect.
  static float prePos;
  static float thresholdValue;

  void OnBeginDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;
  // The end-of-drag step: clears the drag and snaps.
  void Snap();

 protected:
  void Start() override;
  void Update() override;

 private:
  void CountPages();
};

// One toggle per page of a ScrollPage, the current page's switched on.
class ScrollPageMark : public Behaviour {
 public:
  std::string TypeName() const override { return "ScrollPageMark"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Handle<ScrollPage> scrollPage;
  Handle<ToggleGroup> toggleGroup;
  Handle<Toggle> togglePrefab;
  std::vector<Handle<Toggle>> toggleList;

  void OnScrollPageChanged(int pageCount, int currentPageIndex);

 protected:
  void Awake() override;
};

}  // namespace hestrel
