#pragma once

#include <memory>
#include <string>

#include "runtime/core/component.h"
#include "runtime/core/math.h"
#include "runtime/toolkit/text_generator.h"

namespace hestrel {

class RectTransform;

struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
};

// What a component tells layout groups about its object's size. A value
// below 0 says nothing; among the components of an object, the highest
// priority that says something wins for each value.
class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;
  virtual void CalculateLayoutInputHorizontal() {}
  virtual void CalculateLayoutInputVertical() {}
  virtual float minWidth() const { return -1; }
  virtual float preferredWidth() const { return -1; }
  virtual float flexibleWidth() const { return -1; }
  virtual float minHeight() const { return -1; }
  virtual float preferredHeight() const { return -1; }
  virtual float flexibleHeight() const { return -1; }
  virtual int layoutPriority() const { return 0; }
};

// Sizes set on an object by hand, at priority 1.
class LayoutElement : public Behaviour, public ILayoutElement {
 public:
  std::string TypeName() const override { return "LayoutElement"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  bool ignoreLayout = false;
  float minWidthValue = -1, minHeightValue = -1;
  float preferredWidthValue = -1, preferredHeightValue = -1;
  float flexibleWidthValue = -1, flexibleHeightValue = -1;
  int priority = 1;
  float minWidth() const override { return minWidthValue; }
  float preferredWidth() const override { return preferredWidthValue; }
  float flexibleWidth() const override { return flexibleWidthValue; }
  float minHeight() const override { return minHeightValue; }
  float preferredHeight() const override { return preferredHeightValue; }
  float flexibleHeight() const override { return flexibleHeightValue; }
  int layoutPriority() const override { return priority; }
};

struct LayoutUtility {
  // axis 0 horizontal, 1 vertical. Min and preferred default to 0, flexible to 0.
  static float GetMinSize(const RectTransform& rect, int axis);
  static float GetPreferredSize(const RectTransform& rect, int axis);  // at least the min
  static float GetFlexibleSize(const RectTransform& rect, int axis);
  static bool IgnoresLayout(const RectTransform& rect);
};

// Places the active children of its rect in a row or a column: padding,
// spacing, the alignment of the whole group (childAlignment 0-8 as
// TextAnchor), and per axis whether it sizes the children (control) and
// hands them the spare room (force expand). Runs in LateUpdate, or now
// through SetLayout.
class HorizontalOrVerticalLayoutGroup : public Behaviour, public ILayoutElement {
 public:
  RectOffset padding;
  float spacing = 0;
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  bool childControlWidth = true, childControlHeight = true;
  bool childForceExpandWidth = true, childForceExpandHeight = true;

  void SetLayout();
  float minWidth() const override { return Total(0).min; }
  float preferredWidth() const override { return Total(0).preferred; }
  float flexibleWidth() const override { return Total(0).flexible; }
  float minHeight() const override { return Total(1).min; }
  float preferredHeight() const override { return Total(1).preferred; }
  float flexibleHeight() const override { return Total(1).flexible; }

 protected:
  explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}
  void LateUpdate() override { SetLayout(); }

 private:
  struct Sizes {
    float min = 0, preferred = 0, flexible = 0;
  };
  Sizes Child(const RectTransform& child, int axis) const;
  Sizes Total(int axis) const;
  void AlongAxis(int axis);
  float Alignment(int axis) const;
  bool vertical_;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
  std::string TypeName() const override { return "HorizontalLayoutGroup"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
  std::string TypeName() const override { return "VerticalLayoutGroup"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
};

}  // namespace hestrel
