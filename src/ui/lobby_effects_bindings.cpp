/*
 * Opens the lobby's coin shower, blur and mesh reduction to scripts through a type registry. Small
 * lambdas sit between the two sides where a member is a handle or an argument is a script
 * function; other settings are bound directly.
 */
#include "ui/lobby_effects_bindings.h"

#include "runtime/assets/asset_kinds.h"
#include "runtime/core/transform.h"
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "ui/hall_coin_effect.h"
#include "ui/lobby_effects.h"
#include "ui/script_callback_bindings.h"

namespace hestrel {

void RegisterLobbyEffectsBindings(script::TypeRegistry& registry) {
  registry.Class<HallCoinEffect>("Hestrel.HallCoinEffect")
      .Base<Behaviour>()
      .Property("coinPrefab", [](const HallCoinEffect& e) { return e.coinPrefab.get(); },
                [](HallCoinEffect& e, ObjectTemplate* t) { e.coinPrefab = t; })
      .Property("baseNode", [](const HallCoinEffect& e) { return e.baseNode.get(); },
                [](HallCoinEffect& e, Transform* t) { e.baseNode = t; })
      .Property("aimNode", [](const HallCoinEffect& e) { return e.aimNode.get(); },
                [](HallCoinEffect& e, Transform* t) { e.aimNode = t; })
      .Method("ActiveEffect", [](HallCoinEffect& e, int count, float interval, script::ScriptFunction fn) {
        // The script function is wrapped in a callback together with the text for its failure log;
        // the effect stores that callback until the first coin arrives.
        e.ActiveEffect(count, interval, LoggedCallbackOf<>(std::move(fn), "HallCoinEffect: the function failed"));
      });
  // OnRenderImage reads these settings anew for each image, so a script's change shows in the next
  // one.
  registry.Class<GaussBlur>("Hestrel.GaussBlur")
      .Base<Behaviour>()
      .Field("BlurRadius", &GaussBlur::BlurRadius)
      .Field("downSample", &GaussBlur::downSample)
      .Field("iteration", &GaussBlur::iteration)
      .Property("_Material", [](const GaussBlur& b) { return b._Material.get(); },
                [](GaussBlur& b, Material* m) { b._Material = m; });
  // The base is given as Behaviour, although the C++ class derives from MeshSimplify. The progress
  // has a getter only: ComputeMesh compares against it, so a value written from outside would make
  // it skip real work.
  registry.Class<MeshReduceMgr>("Hestrel.MeshReduceMgr")
      .Base<Behaviour>()
      .Property("curMeshProgress", [](const MeshReduceMgr& m) { return m.curMeshProgress; })
      .Method("ComputeMesh", [](MeshReduceMgr& m, float progress) { m.ComputeMesh(progress); });
}

}  // namespace hestrel
