#pragma once

// UIGridView: a grid over a scroll view that keeps cell objects only for
// the lines in view (one line more than fits) and hands every cell that
// comes into view to a handler with the data index it now shows. Cells are
// made from one template and named with the decimal text of their index.
// Main thread only.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/math.h"
#include "runtime/core/object.h"

namespace hestrel {

class GameObject;
class RectTransform;
class ScrollRect;
class Transform;

class UIGridView : public Behaviour {
 public:
  enum class Arrangement { Horizontal = 0, Vertical = 1 };
  enum class HorizontalAlign { Left = 0, Middle = 1, Right = 2 };
  enum class VerticalAlign { Top = 0, Middle = 1, Bottom = 2 };
  using ChangeItem = std::function<void(Transform* cell, int index)>;

  std::string TypeName() const override { return "UIGridView"; }
  std::unique_ptr<Component> Clone() const override;
  void RemapReferences(const CloneMap& map) override;

  ChangeItem _handle;
  Arrangement arrangement = Arrangement::Vertical;
  HorizontalAlign horizontalAlign = HorizontalAlign::Left;
  VerticalAlign verticalAlign = VerticalAlign::Top;
  Vector2 viewPort;
  float rowSpace = 0;
  float columuSpace = 0;
  float marginTop = 0;
  float marginBottom = 0;
  float marginLeft = 0;
  float marginRight = 0;
  int maxPerLine = 0;
  int childCount = 0;
  Handle<GameObject> item;

  // Built state.
  Handle<ScrollRect> scrollRect;
  Handle<RectTransform> content;
  Vector2 itemSize;
  std::vector<Handle<Transform>> items;
  std::map<int, int> contains;
  std::deque<int> outOfContains;
  int scrollLineIndex = 0;
  int totalCount = 0;
  Vector2 startPos;
  int startIndex = 0;
  int endIndex = 0;

  // Lays the grid out again from the settings: clears the cells, sizes the
  // window, shows the top and (re)attaches the grid's scroll step, leaving
  // every other listener of the scroll view in place.
  void ReBuild();
  void SetItem(GameObject* child);
  void SetChildCount(int value, bool forceRender);
  void AddChild(int index);
  void RemoveChild(int index);
  void SetViewPort(Vector2 port) { viewPort = port; }
  void SetMaxPerLine(int max) { maxPerLine = max; }
  void BackTop();
  void BackBottom();
  void RefreshViewItem();
  void SetArrangement(Arrangement arr) { arrangement = arr; }
  void SetHorizontal(HorizontalAlign h) { horizontalAlign = h; }
  void SetVerticle(VerticalAlign v) { verticalAlign = v; }
  void AddChangeItemListener(ChangeItem handle) { _handle = std::move(handle); }

  int MaxPerLine() const { return maxPerLine; }
  void set_MaxPerLine(int max) { maxPerLine = max; }
  GameObject* Child() const { return item.get(); }
  void set_Child(GameObject* child) { SetItem(child); }
  int ChildCount() const { return childCount; }
  void set_ChildCount(int value) { SetChildCount(value, false); }
  Vector2 ViewPort() const { return viewPort; }
  void set_ViewPort(Vector2 port);

  // The local position of data index `index`'s cell.
  Vector3 GetPosition(int index) const;
  // The first line the content's position shows.
  int GetCurLineIndex() const;
  // Shows the lines from `curLineIndex`: cells outside the window are
  // freed, the window's new indices take free cells (and go to the handler);
  // with `forceRender` the cells already showing their index go too.
  void UpdateRectItem(int curLineIndex, bool forceRender);

 protected:
  void Start() override;

 private:
  struct ScrollStep;
  bool Vertical() const { return arrangement == Arrangement::Vertical; }
  bool Horizontal() const { return arrangement == Arrangement::Horizontal; }
  bool CreateItem(int index);
  void Notify(Transform* cell, int index) const;
  void OnScroll();

  int pass_ = 0;  // counts layouts, so a handler that lays out again ends the outer one
};

}  // namespace hestrel
