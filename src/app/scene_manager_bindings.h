#pragma once

namespace hestrel::script {
class TypeRegistry;
}  // namespace hestrel::script

namespace hestrel {

// Hestrel.SceneManager: a constructor, ChangeScene, GetCurSceneName.
void RegisterSceneManagerBindings(script::TypeRegistry& registry);

}  // namespace hestrel
