/*
 * Finds assets by bundle and asset name in bundles registered beforehand, and remembers what it
 * loaded so that later loads can skip the bundle. A load goes through Cached, LoadAssetBundle and
 * Cache, first with the name as given and then with the module's prefix. The asynchronous path
 * takes the same steps in a routine on the AppRoutineHost component, with a wait between finding
 * the bundle and caching its asset. All of them share the static maps, which have no lock, and
 * each generation can be emptied without touching the other.
 */
#include "app/resource_manager.h"

#include <algorithm>
#include <memory>

#include "app/routine_host.h"
#include "base/app_const.h"
#include "base/util.h"
#include "runtime/core/game_object.h"
#include "runtime/core/routine.h"
#include "runtime/core/transform.h"
#include "script_host/lua_file_utils.h"

namespace hestrel {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
  // plain char may hold for non-ASCII bytes.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Removes the extension wherever it occurs, not just at the end: with ".u3d", "ui.u3d" gives "ui"
// and "a.u3d_b" gives "a_b".
std::string WithoutExtension(std::string name) {
  const std::string& ext = AppConst::Get().ExtName;
  // An empty extension would be found at position 0 forever, so the loop below would never end.
  if (ext.empty()) return name;
  for (std::size_t at = name.find(ext); at != std::string::npos; at = name.find(ext, at)) name.erase(at, ext.size());
  return name;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Which generation holds `bundleName`: lobby first.
ResourceManager::AssetMap* GenerationOf(const std::string& bundleName) {
  // The bundle maps decide, not the asset maps, so an asset is filed in the generation that will
  // later unload its bundle. The order must match LoadAssetBundle's.
  if (ResourceManager::CommonBundles.count(bundleName)) return &ResourceManager::CommonAssets;
  if (ResourceManager::GameBundles.count(bundleName)) return &ResourceManager::GameAssets;
  return nullptr;
}

// Tells whether a cached object can answer a request for `type`. Classes derived from the wanted
// one pass too, since the test is a dynamic_cast.
bool Serves(Object* o, AssetType type) {
  switch (type) {
    case AssetType::Any: return true;
    case AssetType::Text: return dynamic_cast<TextAsset*>(o);
    case AssetType::Texture: return dynamic_cast<Texture2D*>(o);
    case AssetType::Sprite: return dynamic_cast<Sprite*>(o);
    case AssetType::AudioClip: return dynamic_cast<AudioClip*>(o);
    case AssetType::ObjectTemplate: return dynamic_cast<ObjectTemplate*>(o);
    case AssetType::Material: return dynamic_cast<Material*>(o);
  }
  return false;
}

void UnloadAll(ResourceManager::BundleMap& bundles) {
  // An entry's object may be gone already, in which case its handle gives null and there is
  // nothing left to unload.
  for (auto& [name, bundle] : bundles)
    if (AssetBundle* b = bundle.get()) b->Unload(true);
  bundles.clear();
}


// A bundle as the script maps read it.
class AssetScriptBundle final : public ScriptBundle {
 public:
  // Holds only a reference, so the wrapper must not outlive the bundle; AddBundle keeps it on the
  // stack for one call.
  explicit AssetScriptBundle(AssetBundle& bundle) : bundle_(bundle) {}
  std::vector<std::string> GetAllAssetNames() const override { return bundle_.GetAllAssetNames(); }
  // An asset that is missing or not text gives nullopt. The text is copied out, so the result
  // stays valid after ReleaseTextAsset.
  std::optional<std::string> LoadTextAsset(std::string_view path) override {
    auto* text = dynamic_cast<TextAsset*>(bundle_.LoadAsset(path, AssetType::Text));
    return text ? std::optional<std::string>(text->text()) : std::nullopt;
  }
  void ReleaseTextAsset(std::string_view path) override { bundle_.ReleaseAsset(path); }
  void Unload(bool unloadAllLoadedObjects) override { bundle_.Unload(unloadAllLoadedObjects); }

 private:
  AssetBundle& bundle_;
};

}  // namespace

// The maps hold handles, so an object unloaded elsewhere reads as null here instead of leaving a
// dangling pointer.
ResourceManager::BundleMap ResourceManager::CommonBundles;
ResourceManager::BundleMap ResourceManager::GameBundles;
ResourceManager::AssetMap ResourceManager::CommonAssets;
ResourceManager::AssetMap ResourceManager::GameAssets;
ResourceManager::AssetMap ResourceManager::LocalCommonAssets;
ResourceManager::AssetMap ResourceManager::LocalGameAssets;

// Reserves the exact length: "ui" and "icon" make 2 + 1 + 4 = 7 characters. Cached builds the same
// layout by hand, so the two must change together.
std::string ResourceManager::CacheKey(std::string_view bundleName, std::string_view assetName) {
  std::string key;
  key.reserve(bundleName.size() + 1 + assetName.size());
  key.append(bundleName).push_back('\0');
  key.append(assetName);
  return key;
}

void ResourceManager::AddBundle(std::string name, AssetBundle* bundle, bool isGameModule) {
  if (!bundle) return;
  name = WithoutExtension(std::move(name));
  // Tested after the extension is gone and before lower-casing: "game_lua.u3d" becomes "game_lua"
  // and matches, while "game_LUA" does not and is kept as an asset bundle.
  if (EndsWith(name, "lua")) {
    // The script maps read every script and unload the bundle.
    AssetScriptBundle scripts(*bundle);
    if (LuaFileUtils::Instance) {
      LuaFileUtils::Instance->AddSearchBundle(name, scripts, isGameModule);
    } else {
      // With no script maps to read it, the bundle is unloaded here, as no entry will be kept
      // through which it could be reached later.
      bundle->Unload(true);
    }
    return;
  }
  bundle->set_name(Lower(name));
  // Stored by the lower-cased name, which is what every lookup uses (a
  // mixed-case name would never be found otherwise).
  (isGameModule ? GameBundles : CommonBundles)[Lower(name)] = bundle;
}

void ResourceManager::UnloadBundle(std::string name, bool isGameModule) {
  // Builds the key by the same steps as AddBundle, so "Lobby.u3d" finds the entry stored as
  // "lobby" when the extension is ".u3d".
  const std::string key = Lower(WithoutExtension(std::move(name)));
  BundleMap& map = isGameModule ? GameBundles : CommonBundles;
  auto it = map.find(key);
  if (it == map.end()) return;
  if (AssetBundle* b = it->second.get()) b->Unload(true);
  // Entries in the asset map stay behind with dead handles; Cached skips those, and Cache
  // overwrites them when the asset is loaded again.
  map.erase(it);
}

// Bundles and cached entries go together, so no entry outlives its generation. The sweep for
// unused assets comes last, once the maps no longer list them.
void ResourceManager::UnloadHallAssetBundles() {
  if (AppConst::Get().UseResourcesLoad) LocalCommonAssets.clear();
  UnloadAll(CommonBundles);
  CommonAssets.clear();
  AssetStore::UnloadUnusedAssets();
}

void ResourceManager::UnloadGameAssetBundles() {
  if (AppConst::Get().UseResourcesLoad) LocalGameAssets.clear();
  UnloadAll(GameBundles);
  GameAssets.clear();
  AssetStore::UnloadUnusedAssets();
}

// Looks only among registered bundles and reads nothing from disk. The case of the name is
// ignored, but an extension is not removed. On a name held by both generations the lobby wins.
AssetBundle* ResourceManager::LoadAssetBundle(std::string_view bundleName) {
  const std::string key = Lower(bundleName);
  if (auto it = CommonBundles.find(key); it != CommonBundles.end()) return it->second.get();
  if (auto it = GameBundles.find(key); it != GameBundles.end()) return it->second.get();
  return nullptr;
}

Object* ResourceManager::Cached(std::string_view bundleName, std::string_view assetName, AssetType type) {
  // The key is joined in a buffer kept from call to call: a cached load makes
  // no allocation. (The maps themselves are the main thread's alone.)
  static std::string key;
  key.assign(bundleName).push_back('\0');
  key.append(assetName);
  // A live lobby entry answers at once: its bundle is still a lobby bundle
  // (a lobby bundle leaves only with its assets unloaded or its entries
  // cleared), so the lobby would be the generation chosen below.
  if (auto it = CommonAssets.find(key); it != CommonAssets.end()) {
    // A live entry of the wrong kind ends the search with a miss. If "icon" is cached as a texture
    // and asked for as a sprite, FromBundle then asks the bundle for the sprite.
    if (Object* o = it->second.get()) return Serves(o, type) ? o : nullptr;
  }
  // Else only the module generation can hold it, when the module has that
  // bundle and the lobby does not.
  if (GenerationOf(std::string(bundleName)) != &GameAssets) return nullptr;
  auto it = GameAssets.find(key);
  if (it == GameAssets.end()) return nullptr;
  Object* o = it->second.get();
  return o && Serves(o, type) ? o : nullptr;
}

void ResourceManager::Cache(const std::string& bundleName, std::string_view assetName, Object* asset) {
  AssetMap* assets = GenerationOf(bundleName);
  if (!assets) return;
  // try_emplace leaves an existing entry untouched and reports it, so one lookup both inserts and
  // finds the old entry.
  auto [it, added] = assets->try_emplace(CacheKey(bundleName, assetName), asset);
  // A dead entry (its bundle was unloaded) gives way; a live one stays.
  if (!added && !it->second.alive()) it->second = asset;
}

Object* ResourceManager::FromBundle(const std::string& bundleName, std::string_view assetName, AssetType type) {
  // LoadAsset has already tried the plain name, but for the prefixed name this is the first look
  // into the cache.
  if (Object* hit = Cached(bundleName, assetName, type)) return hit;
  AssetBundle* bundle = LoadAssetBundle(bundleName);
  Object* asset = bundle ? bundle->LoadAsset(GetAssetName(assetName), type) : nullptr;
  if (asset) Cache(bundleName, assetName, asset);
  return asset;
}

Object* ResourceManager::LoadAsset(std::string_view bundleName, std::string_view assetName, AssetType type) {
  if (AppConst::Get().UseResourcesLoad) return nullptr;  // the packaged-resources loader finds nothing
  if (Object* hit = Cached(bundleName, assetName, type)) return hit;  // the common case, before any copy
  const std::string b(bundleName);
  if (Object* asset = FromBundle(b, assetName, type)) return asset;
  // With module "Chess" and bundle "ui", the second try is "chess_ui". It is cached under that
  // name, so a repeated load by "ui" misses the first name again before it hits.
  return FromBundle(Lower(AppInfo::Get().moduleName) + "_" + b, assetName, type);
}

std::vector<Object*> ResourceManager::LoadAssets(std::string_view bundleName, const std::vector<std::string>& names) {
  std::vector<Object*> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back(LoadAsset(bundleName, n));
  return out;
}

// Takes its strings and callback by value because the routine outlives the call that started it;
// references could dangle after the first wait.
Routine ResourceManager::LoadAssetRoutine(std::string bundleName, std::string assetName, AssetCallback callback,
                                          AssetType type) {
  const std::string names[] = {bundleName, Lower(AppInfo::Get().moduleName) + "_" + bundleName};
  for (const std::string& b : names) {
    if (Object* hit = Cached(b, assetName, type)) {
      callback(hit);
      co_return;
    }
    AssetBundle* bundle = LoadAssetBundle(b);
    // An unregistered bundle is no failure yet: the loop goes on to the prefixed name.
    if (!bundle) continue;
    auto request = bundle->LoadAssetAsync(GetAssetName(assetName), type);
    co_await WaitForOperation(request);
    if (Object* asset = request->asset.get()) {
      // The generation is looked up afresh after the wait. If the bundle left both maps meanwhile,
      // the asset is passed on without being cached.
      Cache(b, assetName, asset);
      callback(asset);
      co_return;
    }
  }
  // Reached only when both names missed, since each hit above returns right after its callback.
  callback(nullptr);
}

void ResourceManager::LoadAssetAsync(std::string bundleName, std::string assetName, AssetCallback callback,
                                     AssetType type) {
  if (AppConst::Get().UseResourcesLoad) {
    callback(nullptr);
    return;
  }
  AppRoutineHost()->StartRoutine(LoadAssetRoutine(std::move(bundleName), std::move(assetName), std::move(callback), type),
                              "LoadAssetAsync");
}

void ResourceManager::LoadAssetsAsync(std::string bundleName, const std::vector<std::string>& names,
                                      std::function<void(std::vector<Object*>)> callback, AssetType type) {
  if (names.empty()) {
    callback({});
    return;
  }
  struct Pending {
    std::vector<Handle<Object>> results;
    std::size_t arrived = 0;
    std::function<void(std::vector<Object*>)> callback;
  };
  // Shared by the callbacks of all the loads, so it lives until the last of them is released, long
  // after this function may have returned.
  auto pending = std::make_shared<Pending>();
  // Sized before the first load starts, because a cached asset may call back at once. With three
  // names the count reaches 1 and 2 without effect, and 3 fires the callback.
  pending->results.resize(names.size());
  pending->callback = std::move(callback);
  for (std::size_t i = 0; i < names.size(); ++i) {
    LoadAssetAsync(bundleName, names[i], [pending, i](Object* asset) {
      pending->results[i] = asset;
      if (++pending->arrived < pending->results.size()) return;
      std::vector<Object*> out;
      // Handles were kept while waiting, so an asset destroyed before the last one arrived comes
      // out as null, not as a stale pointer.
      for (auto& h : pending->results) out.push_back(h.get());
      pending->callback(std::move(out));
    }, type);
  }
}

Transform* ResourceManager::LoadPrefab(std::string_view bundleName, std::string_view prefabName, Transform* parent,
                                       const std::optional<std::string>& nodeName,
                                       const std::optional<std::string>& layerName) {
  auto* prefab = dynamic_cast<ObjectTemplate*>(LoadAsset(bundleName, prefabName));
  if (!prefab) {
    Util::LogError("--LoadPrefab error:" + std::string(bundleName) + "--" + std::string(prefabName));
    return nullptr;
  }
  GameObject* go = prefab->Instantiate();
  // The fallback is the name exactly as the caller passed it, not shortened by GetAssetName.
  go->set_name(nodeName ? *nodeName : std::string(prefabName));
  if (layerName) {
    const int layer = LayerMask::NameToLayer(*layerName);
    // A negative number means the layer name is unknown; the instance then keeps the layer it has.
    if (layer >= 0) go->set_layer(layer);
  }
  if (parent) go->transform()->SetParent(parent, false);
  return go->transform();
}

// Drops only the cached entries. The lobby bundles stay registered, so the next load fetches from
// them again.
void ResourceManager::ReleaseHallAssets() {
  CommonAssets.clear();
  AssetStore::UnloadUnusedAssets();
}

void ResourceManager::ResetForTest() {
  UnloadAll(CommonBundles);
  UnloadAll(GameBundles);
  CommonAssets.clear();
  GameAssets.clear();
  LocalCommonAssets.clear();
  LocalGameAssets.clear();
}

}  // namespace hestrel
