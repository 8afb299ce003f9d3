#pragma once

// The one place that keeps loaded bundles and the assets loaded from them,
// in two generations: lobby bundles (kept for the run) and the current game
// module's bundles (dropped when another module loads). A load that misses
// in the named bundle tries again in the bundle named after the current
// module ("<module>_<bundle>"). Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/assets/asset_bundle.h"
#include "runtime/core/object.h"

namespace hestrel {

class Transform;

class ResourceManager {
 public:
  using BundleMap = std::unordered_map<std::string, Handle<AssetBundle>>;
  using AssetMap = std::unordered_map<std::string, Handle<Object>>;

  static BundleMap CommonBundles;
  static BundleMap GameBundles;
  static AssetMap CommonAssets;
  static AssetMap GameAssets;
  static AssetMap LocalCommonAssets;
  static AssetMap LocalGameAssets;

  // The cache key of an asset: bundle and asset joined by a NUL, which no
  // bundle name (a file name) holds, so two pairs never share a key.
  static std::string CacheKey(std::string_view bundleName, std::string_view assetName);

  // Registers a loaded bundle; a name ending in "lua" (".u3d" removed)
  // feeds the script maps instead and keeps no entry.
  static void AddBundle(std::string name, AssetBundle* bundle, bool isGameModule);
  static void UnloadBundle(std::string name, bool isGameModule);
  static void UnloadHallAssetBundles();
  static void UnloadGameAssetBundles();
  static AssetBundle* LoadAssetBundle(std::string_view bundleName);

  static Object* LoadAsset(std::string_view bundleName, std::string_view assetName, AssetType type = AssetType::Any);
  template <class T>
  static T* LoadAsset(std::string_view bundleName, std::string_view assetName);
  static Sprite* LoadAssetSprite(std::string_view bundleName, std::string_view assetName) {
    return LoadAsset<Sprite>(bundleName, assetName);
  }
  // Synchronous loads of each name; the results in order (none for a miss).
  static std::vector<Object*> LoadAssets(std::string_view bundleName, const std::vector<std::string>& names);

  using AssetCallback = std::function<void(Object*)>;
  // Calls `callback` exactly once with the asset or none: at once when it is
  // cached, else when the bundle's request is done. Loaded assets are cached.
  static void LoadAssetAsync(std::string bundleName, std::string assetName, AssetCallback callback,
                             AssetType type = AssetType::Any);
  // One asynchronous load per name; `callback` once with every result, each
  // at its name's index (at once for an empty list).
  static void LoadAssetsAsync(std::string bundleName, const std::vector<std::string>& names,
                              std::function<void(std::vector<Object*>)> callback, AssetType type = AssetType::Any);

  // An instance of the object template: named `nodeName` (else the
  // template's name), on layer `layerName` when given, under `parent`
  // keeping its local placement. None and "--LoadPrefab error:..." for a
  // missing template or an asset of another kind.
  static Transform* LoadPrefab(std::string_view bundleName, std::string_view prefabName, Transform* parent,
                               const std::optional<std::string>& nodeName = std::nullopt,
                               const std::optional<std::string>& layerName = std::nullopt);

  static void ReleaseHallAssets();
  static std::string GetAssetName(std::string_view assetName) { return AssetNameOf(assetName); }

  // Unloads everything and empties the maps; for tests.
  static void ResetForTest();

 private:
  static Object* Cached(std::string_view bundleName, std::string_view assetName, AssetType type);
  static void Cache(const std::string& bundleName, std::string_view assetName, Object* asset);
  static Object* FromBundle(const std::string& bundleName, std::string_view assetName, AssetType type);
  static class Routine LoadAssetRoutine(std::string bundleName, std::string assetName, AssetCallback callback,
                                        AssetType type);
};

template <class T>
T* ResourceManager::LoadAsset(std::string_view bundleName, std::string_view assetName) {
  constexpr AssetType type = AssetTypeOf<T>;
  return dynamic_cast<T*>(LoadAsset(bundleName, assetName, type));
}

}  // namespace hestrel
