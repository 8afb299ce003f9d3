#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// The toolkit's classes in the script namespace `Engine`, each family from
// the bindings file beside it.
void RegisterCameraBindings(script::TypeRegistry& registry);
void RegisterRectTransformBindings(script::TypeRegistry& registry);
void RegisterCanvasBindings(script::TypeRegistry& registry);
void RegisterGraphicBindings(script::TypeRegistry& registry);
void RegisterVertexHelperBindings(script::TypeRegistry& registry);  // Engine.UIVertex, Engine.VertexHelper
void RegisterSelectableBindings(script::TypeRegistry& registry);
void RegisterToggleBindings(script::TypeRegistry& registry);
void RegisterSliderBindings(script::TypeRegistry& registry);
void RegisterScrollRectBindings(script::TypeRegistry& registry);
void RegisterInputFieldBindings(script::TypeRegistry& registry);
void RegisterDropdownBindings(script::TypeRegistry& registry);
void RegisterLayoutBindings(script::TypeRegistry& registry);

// All of the above, in base-before-derived order.
void RegisterToolkitBindings(script::TypeRegistry& registry);

}  // namespace hestrel
