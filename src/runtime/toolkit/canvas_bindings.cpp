/*
 * Registers the canvas classes with the script type registry under their Engine names, so that
 * scripts can read and set the members listed here.
 */
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/toolkit_bindings.h"

namespace hestrel {

void RegisterCanvasBindings(script::TypeRegistry& reg) {
  // scaleFactor goes through its setter, so a script's write is ignored unless positive and
  // otherwise places the canvas again. The two root properties have no setter.
  reg.Class<Canvas>("Engine.Canvas")
      .Base<Behaviour>()
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("overrideSorting", &Canvas::overrideSorting)
      .Field("sortingLayerName", &Canvas::sortingLayerName)
      .Property("scaleFactor", &Canvas::scaleFactor, &Canvas::set_scaleFactor)
      .Property("isRootCanvas", &Canvas::isRootCanvas)
      .Property("rootCanvas", &Canvas::rootCanvas);
  reg.Class<CanvasGroup>("Engine.CanvasGroup")
      .Base<Behaviour>()
      .Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
  // Writes to these fields take effect when the scaler's Handle next runs, from Update or
  // OnEnable.
  reg.Class<CanvasScaler>("Engine.CanvasScaler")
      .Base<Behaviour>()
      .Field("referenceResolution", &CanvasScaler::referenceResolution)
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
}

}  // namespace hestrel
