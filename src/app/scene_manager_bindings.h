#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.SceneManager: a constructor, ChangeScene, GetCurSceneName.
void RegisterSceneManagerBindings(script::TypeRegistry& registry);

}  // namespace hestrel
