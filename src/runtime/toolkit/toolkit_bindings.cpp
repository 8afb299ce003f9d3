/*
 * Runs the toolkit's binding functions one after another on a single registry.
 */
#include "runtime/toolkit/toolkit_bindings.h"

namespace hestrel {

void RegisterToolkitBindings(script::TypeRegistry& registry) {
  RegisterCameraBindings(registry);
  RegisterRectTransformBindings(registry);
  RegisterCanvasBindings(registry);
  RegisterGraphicBindings(registry);
  RegisterVertexHelperBindings(registry);
  // Must stay ahead of the toggle bindings, which name Selectable as the base of Toggle.
  RegisterSelectableBindings(registry);
  RegisterToggleBindings(registry);
  RegisterSliderBindings(registry);
  RegisterScrollRectBindings(registry);
  RegisterInputFieldBindings(registry);
  RegisterDropdownBindings(registry);
  RegisterLayoutBindings(registry);
}

}  // namespace hestrel
