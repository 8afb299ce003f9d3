/*
 * Exposes RectTransform to scripts as a class on top of the plain transform's binding.
 */
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/toolkit_bindings.h"

namespace hestrel {

void RegisterRectTransformBindings(script::TypeRegistry& reg) {
  // Properties go through the C++ getters and setters, so a script's write reports the move just
  // as engine code does, and writing an offset also adjusts size and position. `rect` has no
  // setter because it is derived from the parent, anchors, size delta and pivot.
  reg.Class<RectTransform>("Engine.RectTransform")
      .Base<Transform>()
      .Property("anchorMin", &RectTransform::anchorMin, &RectTransform::set_anchorMin)
      .Property("anchorMax", &RectTransform::anchorMax, &RectTransform::set_anchorMax)
      .Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::set_anchoredPosition)
      .Property("anchoredPosition3D", &RectTransform::anchoredPosition3D, &RectTransform::set_anchoredPosition3D)
      .Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::set_sizeDelta)
      .Property("pivot", &RectTransform::pivot, &RectTransform::set_pivot)
      .Property("offsetMin", &RectTransform::offsetMin, &RectTransform::set_offsetMin)
      .Property("offsetMax", &RectTransform::offsetMax, &RectTransform::set_offsetMax)
      .Property("rect", &RectTransform::rect)
      .Method("SetSizeWithCurrentAnchors", [](RectTransform& r, int axis, float size) {
        // Scripts give the axis as a number: 1 is vertical, and every other value is taken as
        // horizontal.
        r.SetSizeWithCurrentAnchors(axis == 1 ? RectTransform::Axis::Vertical : RectTransform::Axis::Horizontal, size);
      });
}

}  // namespace hestrel
