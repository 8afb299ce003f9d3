/*
 * Gives scripts the GameManager: the static functions work without an instance in hand, while
 * ReloadHallAssetBundles is called on the object from Inst, which is null until one is made.
 * Script completion functions go through Completion first.
 */
#include "app/game_manager_bindings.h"

#include "app/completion.h"
#include "app/game_manager.h"
#include "runtime/script/convert.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

namespace {

using script::ScriptFunction;

// A script's completion function as the routines call it (CompleteOnce).
template <class... A>
std::function<void(A...)> Completion(ScriptFunction fn) {
  // The closure owns fn, as the routines call it frames later. The result is never an empty
  // std::function, even for an unset fn, so GameManager's own tests of the callback pass and
  // CompleteOnce receives whatever the script gave.
  return [fn](A... args) mutable { CompleteOnce(fn, args...); };
}

}  // namespace

void RegisterGameManagerBindings(script::TypeRegistry& registry) {
  registry.Class<GameManager>("Hestrel.GameManager")
      .StaticProperty("Inst", [] { return GameManager::Inst(); })
      .StaticMethod("Start", [] { GameManager::Start(); })
      .StaticMethod("LoadHallAssetBundle",
                    [](const std::vector<std::string>& names, ScriptFunction fn) {
                      GameManager::LoadHallAssetBundle(names, Completion<>(std::move(fn)));
                    })
      .StaticMethod("UnloadHallAssetBundle",
                    [](const std::vector<std::string>& names) { GameManager::UnloadHallAssetBundle(names); })
      .Method("ReloadHallAssetBundles",
              [](GameManager& gm, ScriptFunction fn) { gm.ReloadHallAssetBundles(Completion<>(std::move(fn))); })
      .StaticMethod("UnloadGameAssetBundles", [] { GameManager::UnloadGameAssetBundles(); })
      .StaticMethod("LoadGameModule", [](const std::string& game, const std::string& path, ScriptFunction fn) {
        GameManager::LoadGameModule(game, path, Completion<std::string>(std::move(fn)));
      });
}

}  // namespace hestrel
