/*
 * Exposes the resource manager to scripts as static methods that forward to the C++ class. The
 * wrappers adapt what scripts pass: optional strings arrive as plain values, and results that go
 * to a script callback pass through CompleteOnce. Lists of assets are turned into script arrays by
 * ArrayOf.
 */
#include "app/resource_manager_bindings.h"

#include <memory>

#include "app/completion.h"
#include "app/resource_manager.h"
#include "runtime/core/transform.h"
#include "runtime/script/convert.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

namespace {

using script::ScriptFunction;
using script::Value;

// The results of several loads as the array scripts get (nil for a miss).
Value ArrayOf(const std::vector<Object*>& assets) {
  script::TypedArray a;
  // A miss still takes a slot, so each result keeps the index of its name: a hit, a miss and a hit
  // give three items with nil in the middle.
  for (Object* o : assets) a.items.push_back(o ? script::Convert<Object*>::ToValue(o) : Value());
  return Value(std::move(a));
}

}  // namespace

// LoadPrefab is registered three times, with three, four and five arguments, so scripts can leave
// out the node name and the layer.
void RegisterResourceManagerBindings(script::TypeRegistry& registry) {
  registry.Class<ResourceManager>("Hestrel.ResourceManager")
      .Ctor<>()
      .StaticMethod("AddBundle",
                    [](const std::string& name, AssetBundle* bundle, bool isGameModule) {
                      ResourceManager::AddBundle(name, bundle, isGameModule);
                    })
      .StaticMethod("UnloadBundle",
                    [](const std::string& name, bool isGameModule) { ResourceManager::UnloadBundle(name, isGameModule); })
      .StaticMethod("UnloadHallAssetBundles", [] { ResourceManager::UnloadHallAssetBundles(); })
      .StaticMethod("UnloadGameAssetBundles", [] { ResourceManager::UnloadGameAssetBundles(); })
      .StaticMethod("LoadAssetBundle", [](std::string_view b) { return ResourceManager::LoadAssetBundle(b); })
      .StaticMethod("LoadAsset", [](std::string_view b, std::string_view a) { return ResourceManager::LoadAsset(b, a); })
      .StaticMethod("LoadAssetSprite",
                    [](std::string_view b, std::string_view a) { return ResourceManager::LoadAssetSprite(b, a); })
      .StaticMethod("LoadAssets",
                    [](std::string_view b, const std::vector<std::string>& names, ScriptFunction callback) {
                      // The loads are synchronous, so the callback gets its array before this
                      // method returns to the script.
                      const Value results = ArrayOf(ResourceManager::LoadAssets(b, names));
                      CompleteOnce(callback, results);
                    })
      .StaticMethod("LoadAssetAsync",
                    [](const std::string& b, const std::string& a, ScriptFunction callback) {
                      // The script function is captured by copy because the load may finish long
                      // after this call. The lambda is mutable since captured copies are otherwise
                      // const inside it.
                      ResourceManager::LoadAssetAsync(b, a, [callback](Object* asset) mutable {
                        CompleteOnce(callback, asset);
                      });
                    })
      .StaticMethod("LoadAssetsAsync",
                    [](const std::string& b, const std::vector<std::string>& names, ScriptFunction callback) {
                      ResourceManager::LoadAssetsAsync(b, names, [callback](std::vector<Object*> assets) mutable {
                        // The array is built when the last load has finished, from the pointers
                        // handed over at that moment.
                        CompleteOnce(callback, ArrayOf(assets));
                      });
                    })
      .StaticMethod("LoadPrefab",
                    [](std::string_view b, std::string_view p, Transform* parent) {
                      return ResourceManager::LoadPrefab(b, p, parent);
                    })
      .StaticMethod("LoadPrefab",
                    [](std::string_view b, std::string_view p, Transform* parent, const Value& node) {
                      // The node comes as a raw value so that nil is accepted: get_if gives null
                      // for anything but a string, and the instance is then named after the
                      // prefab.
                      const std::string* n = node.get_if<std::string>();
                      return ResourceManager::LoadPrefab(b, p, parent, n ? std::optional(*n) : std::nullopt);
                    })
      .StaticMethod("LoadPrefab",
                    [](std::string_view b, std::string_view p, Transform* parent, const Value& node, const Value& layer) {
                      const std::string* n = node.get_if<std::string>();
                      // Node and layer are tested separately, so a script can pass nil for the
                      // node and still set the layer.
                      const std::string* l = layer.get_if<std::string>();
                      return ResourceManager::LoadPrefab(b, p, parent, n ? std::optional(*n) : std::nullopt,
                                                         l ? std::optional(*l) : std::nullopt);
                    })
      .StaticMethod("ReleaseHallAssets", [] { ResourceManager::ReleaseHallAssets(); });
}

}  // namespace hestrel
