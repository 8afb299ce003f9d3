/*
 * Lets scripts change scenes and ask for the current one, wrapping the script callback as a C++
 * function.
 */
#include "app/scene_manager_bindings.h"

#include <string>

#include "app/scene_manager.h"
#include "runtime/script/convert.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

void RegisterSceneManagerBindings(script::TypeRegistry& registry) {
  registry.Class<app::SceneManager>("Hestrel.SceneManager")
      .Ctor<>()
      .StaticMethod("ChangeScene",
                    [](const std::string& name, bool isAsync, script::ScriptFunction callback) {
                      std::function<void()> done;
                      // Without a script callback `done` stays empty, which the scene changer's
                      // routines test before calling it.
                      if (callback) done = [callback]() mutable { script::CallOnce(callback); };
                      app::SceneManager::ChangeScene(name, isAsync, std::move(done));
                    })
      .StaticMethod("GetCurSceneName", [] { return app::SceneManager::GetCurSceneName(); });
}

}  // namespace hestrel
