/*
 * Works out object sizes from what their components report and places a group's children in a row
 * or a column. For each axis a group collects min, preferred and flexible sizes per child, adds
 * them up and divides its real size: from min toward preferred first, then any surplus by flexible
 * share. A group also answers as a layout element from the same totals, so nested groups are
 * measured recursively. Nothing is cached; each query measures again.
 */
#include "runtime/toolkit/layout.h"

#include <algorithm>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/toolkit/rect_transform.h"

namespace hestrel {

namespace {

// The value the highest-priority element that says something gives, else `fallback`.
template <class Get>
float Pick(const RectTransform& rect, Get get, float fallback) {
  float best = fallback;
  int bestPriority = -1000000;
  for (auto& c : rect.gameObject()->components()) {
    auto* e = dynamic_cast<ILayoutElement*>(c.get());
    if (!e) continue;
    // A switched-off component has no say, while an element that is not a Behaviour always counts.
    if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->isActiveAndEnabled()) continue;
    float v = get(*e);
    if (v < 0) continue;
    int p = e->layoutPriority();
    if (p > bestPriority) {
      best = v;
      bestPriority = p;
    } else if (p == bestPriority) {
      // Equal priorities take the larger value, so component order does not matter. With 80 at
      // priority 1 and 120 at priority 0 the result is 80; with both at priority 1 it is 120.
      best = std::max(best, v);
    }
  }
  return best;
}

// Both the totals and the placing walk this list, so a child left out takes no room and no
// spacing. The order is that of the children.
std::vector<RectTransform*> LaidOutChildren(const Transform* t) {
  std::vector<RectTransform*> out;
  for (Transform* c : t->children()) {
    auto* rt = dynamic_cast<RectTransform*>(c);
    if (rt && c->gameObject()->activeInHierarchy() && !LayoutUtility::IgnoresLayout(*rt)) out.push_back(rt);
  }
  return out;
}

}  // namespace

bool LayoutUtility::IgnoresLayout(const RectTransform& rect) {
  for (auto* e : rect.gameObject()->GetComponents<LayoutElement>())
    if (e->isActiveAndEnabled() && e->ignoreLayout) return true;
  return false;
}

float LayoutUtility::GetMinSize(const RectTransform& rect, int axis) {
  return axis == 0 ? Pick(rect, [](const ILayoutElement& e) { return e.minWidth(); }, 0)
                   : Pick(rect, [](const ILayoutElement& e) { return e.minHeight(); }, 0);
}

float LayoutUtility::GetPreferredSize(const RectTransform& rect, int axis) {
  float pref = axis == 0 ? Pick(rect, [](const ILayoutElement& e) { return e.preferredWidth(); }, 0)
                         : Pick(rect, [](const ILayoutElement& e) { return e.preferredHeight(); }, 0);
  // A min of 80 lifts a preferred size of 50 to 80, so the step from min to preferred is never
  // negative.
  return std::max(pref, GetMinSize(rect, axis));
}

float LayoutUtility::GetFlexibleSize(const RectTransform& rect, int axis) {
  return axis == 0 ? Pick(rect, [](const ILayoutElement& e) { return e.flexibleWidth(); }, 0)
                   : Pick(rect, [](const ILayoutElement& e) { return e.flexibleHeight(); }, 0);
}

float HorizontalOrVerticalLayoutGroup::Alignment(int axis) const {
  int a = static_cast<int>(childAlignment);
  // Nine anchors run row by row, three to a row: 5 gives 5 % 3 = 2, so 1.0 (right), and 5 / 3 = 1,
  // so 0.5 (middle).
  return axis == 0 ? (a % 3) * 0.5f : (a / 3) * 0.5f;  // from the left, from the top
}

HorizontalOrVerticalLayoutGroup::Sizes HorizontalOrVerticalLayoutGroup::Child(const RectTransform& child, int axis) const {
  bool control = axis == 0 ? childControlWidth : childControlHeight;
  bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  Sizes s;
  if (control) {
    s = {LayoutUtility::GetMinSize(child, axis), LayoutUtility::GetPreferredSize(child, axis),
         LayoutUtility::GetFlexibleSize(child, axis)};
  } else {
    // The group leaves this size alone, so min and preferred are both the child's own size and
    // there is nothing to shrink.
    float size = axis == 0 ? child.sizeDelta().x : child.sizeDelta().y;
    s = {size, size, 0};
  }
  // Force expand gives every child at least one share of the surplus; a larger flexible value of
  // its own is kept.
  if (expand) s.flexible = std::max(s.flexible, 1.0f);
  return s;
}

HorizontalOrVerticalLayoutGroup::Sizes HorizontalOrVerticalLayoutGroup::Total(int axis) const {
  float pad = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  Sizes total{pad, pad, 0};
  bool along = (axis == 1) == vertical_;
  auto children = LaidOutChildren(transform());
  for (RectTransform* c : children) {
    Sizes s = Child(*c, axis);
    if (along) {
      total.min += s.min + spacing;
      total.preferred += s.preferred + spacing;
      total.flexible += s.flexible;
    } else {
      // Across the group the children lie side by side, so the largest one decides instead of the
      // sum.
      total.min = std::max(total.min, s.min + pad);
      total.preferred = std::max(total.preferred, s.preferred + pad);
      total.flexible = std::max(total.flexible, s.flexible);
    }
  }
  // The loop adds spacing after every child, one too many. Three children of 20 with spacing 5 and
  // padding 10 give 10 + 75 - 5 = 80. An empty group stays at its padding.
  if (along && !children.empty()) {
    total.min -= spacing;
    total.preferred -= spacing;
  }
  total.preferred = std::max(total.preferred, total.min);
  return total;
}

void HorizontalOrVerticalLayoutGroup::SetLayout() {
  // Widths are set before heights are asked for, so an element whose height depends on its width
  // answers for the new width.
  AlongAxis(0);
  AlongAxis(1);
}

void HorizontalOrVerticalLayoutGroup::AlongAxis(int axis) {
  auto* self = dynamic_cast<RectTransform*>(transform());
  if (!self) return;
  float size = axis == 0 ? self->rect().width : self->rect().height;
  float start = static_cast<float>(axis == 0 ? padding.left : padding.top);
  float pad = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  bool control = axis == 0 ? childControlWidth : childControlHeight;
  float align = Alignment(axis);
  auto edge = axis == 0 ? RectTransform::Edge::Left : RectTransform::Edge::Top;
  auto place = [&](RectTransform* c, float pos, float childSize, bool sized) {
    float own = axis == 0 ? c->sizeDelta().x : c->sizeDelta().y;
    // A child the group does not size keeps its own size and is aligned in its slot: 60 wide in a
    // slot of 100 at 0.5 moves in by 20.
    if (sized) c->SetInsetAndSizeFromParentEdge(edge, pos, childSize);
    else c->SetInsetAndSizeFromParentEdge(edge, pos + (childSize - own) * align, own);
  };
  auto children = LaidOutChildren(transform());
  bool along = (axis == 1) == vertical_;
  if (!along) {
    float inner = size - pad;
    for (RectTransform* c : children) {
      Sizes s = Child(*c, axis);
      float need = std::clamp(inner, s.min, s.flexible > 0 ? size : s.preferred);
      // The room left inside the padding is split by the alignment: 100 inside and 40 needed at
      // 0.5 moves the child 30 past the padding.
      float offset = start + (inner - need) * align;
      place(c, offset, need, control);
    }
    return;
  }
  Sizes total = Total(axis);
  float pos = start, perFlexible = 0;
  float surplus = size - total.preferred;
  if (surplus > 0) {
    // With no flexible child the surplus moves the whole row. Otherwise it is shared out: a
    // surplus of 60 over shares 1 and 2 gives 20 and 40.
    if (total.flexible == 0) pos = start + surplus * align;
    else perFlexible = surplus / total.flexible;
  }
  float lerp = 0;
  // Min 100, preferred 200 and size 150 give 0.5, so each child sits halfway between its two
  // sizes. Below the min it stays 0 and the children run past the rect. Equal totals skip the
  // division by zero.
  if (total.min != total.preferred) lerp = Mathf::Clamp01((size - total.min) / (total.preferred - total.min));
  for (RectTransform* c : children) {
    Sizes s = Child(*c, axis);
    float childSize = s.min + (s.preferred - s.min) * lerp + s.flexible * perFlexible;
    place(c, pos, childSize, control);
    pos += childSize + spacing;
  }
}

}  // namespace hestrel
