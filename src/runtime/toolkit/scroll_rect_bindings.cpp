/*
 * Exposes ScrollRect to scripts, together with the event list type for its Vector2 value.
 */
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/scroll_rect.h"
#include "runtime/toolkit/event_list_bindings.h"
#include "runtime/toolkit/toolkit_bindings.h"

namespace hestrel {

void RegisterScrollRectBindings(script::TypeRegistry& reg) {
  BindEventList<Vector2>(reg, "Engine.UnityEvent_Vector2");
  // Setting a normalised position from a script runs the same path as C++ code: it moves the
  // content, updates the scrollbars and may call `onValueChanged`. `horizontal` and `vertical` are
  // plain fields read on each drag step, so a change made during a drag applies from the next
  // step.
  reg.Class<ScrollRect>("Engine.ScrollRect")
      .Base<Behaviour>()
      .Property("onValueChanged", EventListOf(&ScrollRect::onValueChanged))
      .Property("content", [](const ScrollRect& s) { return s.content.get(); },
                [](ScrollRect& s, RectTransform* c) { s.content = c; })
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical)
      .Property("normalizedPosition", &ScrollRect::normalizedPosition, &ScrollRect::set_normalizedPosition)
      .Property("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition,
                &ScrollRect::set_horizontalNormalizedPosition)
      .Property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition,
                &ScrollRect::set_verticalNormalizedPosition);
}

}  // namespace hestrel
