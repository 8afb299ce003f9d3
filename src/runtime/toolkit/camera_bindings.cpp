#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/camera.h"
#include "runtime/toolkit/toolkit_bindings.h"

namespace hestrel {

// Scripts hand cameras to members that convert screen points (the tween
// handle's moves); they reach one as a component or as the main camera.
void RegisterCameraBindings(script::TypeRegistry& reg) {
  reg.Class<Camera>("Engine.Camera").Base<Behaviour>().StaticProperty("main", [] { return Camera::main(); });
}

}  // namespace hestrel
