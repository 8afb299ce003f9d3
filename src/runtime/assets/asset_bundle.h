#pragma once

// Resource bundles: a zip archive of assets (docs/bundles.md), opened from a
// file or from bytes in memory. Assets are made on first load and kept by
// the bundle until it is unloaded (with them, or leaving them loose) or
// until UnloadUnusedAssets finds nobody holding them. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/assets/asset_kinds.h"
#include "runtime/core/async_operation.h"
#include "runtime/core/object.h"

struct zip;

namespace hestrel {

class AssetBundle;

// An asynchronous bundle open; `assetBundle` is set (or stays empty on a
// failure) when it is done, on the frame after the request.
class AssetBundleCreateRequest : public AsyncOperation {
 public:
  Handle<AssetBundle> assetBundle;
};

// An asynchronous asset load; `asset` is set (or empty for a miss) when done.
class AssetBundleRequest : public AsyncOperation {
 public:
  Handle<Object> asset;
};

// The name an asset is looked up by: the file name after the last "/",
// before its first ".", in lower case ("UI/Icons/Coin.PNG" gives "coin").
std::string AssetNameOf(std::string_view path);

class AssetBundle : public Object {
 public:
  // None, with an error line in the engine log, for a missing file, bytes
  // that are no bundle, a corrupt archive or an entry name that climbs out
  // of the bundle.
  static AssetBundle* LoadFromFile(const std::string& path);
  static AssetBundle* LoadFromMemory(std::vector<std::uint8_t> bytes);
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::vector<std::uint8_t> bytes);
  // Every bundle open now, in the order they were opened.
  static std::vector<AssetBundle*> GetAllLoadedAssetBundles();

  ~AssetBundle() override;

  // Full paths of the assets, as the archive lists them (lower case).
  std::vector<std::string> GetAllAssetNames() const;
  bool Contains(std::string_view name) const;

  // The asset by full path or by name (AssetNameOf), as `type`: the sprite
  // of a picture for AssetType::Sprite, none for an asset of another kind.
  Object* LoadAsset(std::string_view name, AssetType type = AssetType::Any);
  template <class T>
  T* LoadAsset(std::string_view name);
  // The same, done on the next frame.
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name, AssetType type = AssetType::Any);

  // The bytes of the entry at `path` (full path); none when absent.
  std::optional<std::string> ReadEntry(std::string_view path);
  // Lets go of a text asset made by LoadAsset (the script reader's step).
  void ReleaseAsset(std::string_view name);

  // Closes the bundle. With `unloadAllLoadedObjects` its loaded assets are
  // destroyed (handles answer "destroyed"); without, they stay as loose
  // assets until UnloadUnusedAssets.
  void Unload(bool unloadAllLoadedObjects);
  bool unloaded() const { return !archive_; }

  // Assets made so far (loaded and not yet released); for tests.
  std::size_t loaded_count() const;

  struct Entry;

 private:
  friend class AssetStore;
  AssetBundle(zip* archive, std::vector<std::uint8_t> bytes, std::vector<Entry> entries);
  static AssetBundle* Open(zip* archive, std::vector<std::uint8_t> bytes, const std::string& what);

  Entry* Find(std::string_view name, AssetType type);
  Object* Make(Entry& entry, AssetType type);
  // Frees loaded assets nobody else holds; true when any went.
  bool DropUnused();

  zip* archive_;
  std::vector<std::uint8_t> bytes_;  // the archive, for a bundle opened from memory
  std::vector<Entry> entries_;
};

template <class T>
T* AssetBundle::LoadAsset(std::string_view name) {
  constexpr AssetType type = AssetTypeOf<T>;
  return dynamic_cast<T*>(LoadAsset(name, type));
}

// What holds the bundles and the assets left loose; the engine-wide asset
// operations.
class AssetStore {
 public:
  // Keeps an asset that belongs to no bundle; returns it.
  static Object* Keep(std::shared_ptr<Object> asset);
  // Drops an asset wherever it is kept (Destroy of an asset); false when
  // the store does not keep it.
  static bool Destroy(Object* asset);
  // The owner of a kept asset, for code that holds assets by shared_ptr
  // (an image's sprite); null for an asset the store does not keep.
  static std::shared_ptr<Object> Shared(const Object* asset);
  // Frees every loaded or loose asset that no handle outside its keeper
  // (a script, a cache, a component) refers to.
  static void UnloadUnusedAssets();
  static std::size_t loose_count();
  // Unloads every bundle and frees every loose asset; for tests and shutdown.
  static void Reset();
};

// Completes `op` at the start of the next frame (at once without a world).
void CompleteNextFrame(std::shared_ptr<AsyncOperation> op, std::function<void()> before = {});

}  // namespace hestrel
