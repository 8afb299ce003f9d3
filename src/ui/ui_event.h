#pragma once

// UIEvent: static helpers that let scripts reach controls by transform, add
// value-changed listeners that call script functions, and set layout and
// scroll positions. Main thread only.

#include <functional>
#include <map>
#include <string>

#include "runtime/core/math.h"
#include "runtime/core/object.h"

namespace hestrel {

class RectTransform;
class Transform;

class UIEvent {
 public:
  // The cells of the recycling lists, by key: RecyclingList's shared map.
  static std::map<int, Handle<RectTransform>>& rectDic();

  // Throws when the object has no button.
  static void BtnInteractable(Transform* trans, bool b);
  // The direct child whose name, read as a decimal integer, is `key`, or
  // null. Throws when a child's name is not a number, two children share a
  // number, or a child is no rect transform.
  static RectTransform* GetChildTrans(Transform* trans, int key);
  static RectTransform* TableKey(int key);

  // The adders: each call adds one more listener on the control of `tf`,
  // which calls `func` with the new value while `func` is set. A failure
  // (no such control included) and a failing `func` are written to the log
  // at information level, after the member's fixed text.
  template <class... A>
  using Func = std::function<void(A...)>;
  static void AddScrollRectOnValueChange(Transform* tf, Func<Vector2> func);
  static void AddToggleValueChange(Transform* tf, Func<bool> func);
  static void AddScrollBarOnValueChange(Transform* tf, Func<float> func);
  static void AddSliderOnValueChange(Transform* tf, Func<float> func);
  static void AddInputFieldOnValueChange(Transform* tf, Func<const std::string&> func);
  static void AddInputFieldOnEndEdit(Transform* tf, Func<const std::string&> func);
  static void AddDropdownValueChange(Transform* tf, Func<int> func);

  // childAligmentType 0..8: upper left, centre, right; middle ...; lower ...
  static void SetVerticalLayoutGroupSpacing(Transform* tf, float spacing, int childAligmentType);
  static void SetHorizontalLayoutGroupSpacing(Transform* tf, float spacing, int padleft);
  static void SetScrollRectVerticalNormalizedPosition(Transform* tf, float position);
  static void SetScrollRectHorizontalNormalizedPosition(Transform* tf, float position);
};

}  // namespace hestrel
