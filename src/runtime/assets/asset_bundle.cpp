/*
 * Opens zip archives as bundles and makes their assets on first request. The two loaders check and
 * open the archive, then Open lists its entries without unpacking them; LoadAsset picks an entry
 * with Find, and Make unpacks it through ReadEntry and caches the result in the entry. One Store
 * owns the open bundles, the assets kept outside them and the closed bundles waiting to be freed.
 * The raw pointers handed out own nothing, and Drop expires an asset before letting go of it.
 */
#include "runtime/assets/asset_bundle.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>

#include "runtime/assets/audio_header.h"
#include "runtime/assets/entry_name.h"
#include "runtime/core/log.h"
#include "runtime/core/world.h"

namespace hestrel {

// asset_kinds.cpp: a material from its JSON, its texture from `bundle`.
std::shared_ptr<Material> MakeMaterial(const std::string& name, std::string_view json, AssetBundle& bundle);

namespace {

// The end-of-directory record alone.
constexpr std::size_t kSmallestArchive = 22;

enum class EntryKind { Text, Texture, AudioClip, ObjectTemplate, Material };

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Goes by the extension alone. An unknown or missing one counts as text, so "data/table.bin" still
// loads, as raw bytes.
EntryKind KindOf(std::string_view path) {
  const std::string p = Lower(path);
  for (auto ext : {".png", ".jpg", ".jpeg"})
    if (EndsWith(p, ext)) return EntryKind::Texture;
  for (auto ext : {".wav", ".ogg"})
    if (EndsWith(p, ext)) return EntryKind::AudioClip;
  if (EndsWith(p, ".prefab")) return EntryKind::ObjectTemplate;
  if (EndsWith(p, ".mat")) return EntryKind::Material;
  return EntryKind::Text;
}

// A picture answers both Texture and Sprite, since its sprite is made from the texture and kept
// beside it.
bool Serves(EntryKind kind, AssetType type) {
  switch (type) {
    case AssetType::Any: return true;
    case AssetType::Text: return kind == EntryKind::Text;
    case AssetType::Texture:
    case AssetType::Sprite: return kind == EntryKind::Texture;
    case AssetType::AudioClip: return kind == EntryKind::AudioClip;
    case AssetType::ObjectTemplate: return kind == EntryKind::ObjectTemplate;
    case AssetType::Material: return kind == EntryKind::Material;
  }
  return false;
}

}  // namespace

// Splits at both kinds of slash and refuses a ".." part wherever it stands: "a/../b" fails
// although it would end up inside, while "a..b" passes. An empty name and any name with a colon,
// such as "C:x", are refused too.
bool EntryNameClimbsOut(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return true;
  if (name.find(':') != std::string_view::npos) return true;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

namespace {

struct Store {
  std::vector<std::unique_ptr<AssetBundle>> bundles;
  std::vector<std::shared_ptr<Object>> loose;
  std::vector<std::unique_ptr<AssetBundle>> closed;  // freed at the next open or collection
};

Store& TheStore() {
  static Store store;
  return store;
}

// Nobody but its keeper shares the asset or holds a handle to it.
template <class T>
bool OnlyKeeperHolds(const std::shared_ptr<T>& o) {
  return o.use_count() == 1 && o->slot().use_count() == 1;
}

// Expires the asset before the reset, so its handles answer "destroyed" even when another
// shared_ptr keeps the memory alive. An empty pointer is left alone, so callers needn't test
// first.
template <class T>
void Drop(std::shared_ptr<T>& asset) {
  if (!asset) return;
  Object::ExpireAsset(*asset);
  asset.reset();
}

bool IsAssetKind(Object* o) {
  return dynamic_cast<TextAsset*>(o) || dynamic_cast<Texture2D*>(o) || dynamic_cast<Sprite*>(o) ||
         dynamic_cast<AudioClip*>(o) || dynamic_cast<ObjectTemplate*>(o) || dynamic_cast<Material*>(o);
}

bool DestroyHook(Object& o) { return AssetStore::Destroy(&o); }

// Destroy of an asset comes to the store from here on.
const bool kHookSet = (Object::SetAssetDestroyer(&DestroyHook), true);

}  // namespace

// One file of the archive. path and name are lower case; asset and sprite stay null until Make
// fills them.
struct AssetBundle::Entry {
  std::string path;
  std::string name;
  EntryKind kind;
  zip_uint64_t index;
  std::shared_ptr<Object> asset;
  std::shared_ptr<Sprite> sprite;
};

// The folders are cut first, so a dot in one of them can't end the name: "v1.2/Coin.big.png"
// becomes "Coin.big.png", then "Coin", then "coin".
std::string AssetNameOf(std::string_view path) {
  if (auto slash = path.find_last_of('/'); slash != std::string_view::npos) path = path.substr(slash + 1);
  if (auto dot = path.find('.'); dot != std::string_view::npos) path = path.substr(0, dot);
  return Lower(path);
}

// Runs `before` ahead of the completion, so whoever waits on `op` finds that work done. The hook
// removes itself by an id known only once AddFrameHook has returned, hence the shared int filled
// in afterwards.
void CompleteNextFrame(std::shared_ptr<AsyncOperation> op, std::function<void()> before) {
  World* world = World::current();
  if (!world) {
    if (before) before();
    op->Complete();
    return;
  }
  auto id = std::make_shared<int>(0);
  *id = world->AddFrameHook(FramePhase::BeginFrame, [world, id, op, before = std::move(before)] {
    world->RemoveFrameHook(*id);
    if (before) before();
    op->Complete();
  });
}

AssetBundle::AssetBundle(zip* archive, std::vector<std::uint8_t> bytes, std::vector<Entry> entries)
    : archive_(archive), bytes_(std::move(bytes)), entries_(std::move(entries)) {}

// The archive is closed before bytes_ goes, since one opened from memory reads from those bytes.
// After Unload there is nothing left to close.
AssetBundle::~AssetBundle() {
  if (archive_) zip_discard(archive_);
}

// Takes over `archive` in every case: the new bundle owns it, or it is discarded on refusal. Also
// frees the bundles closed earlier, so a pointer to an unloaded bundle must not be used after the
// next open.
AssetBundle* AssetBundle::Open(zip* archive, std::vector<std::uint8_t> bytes, const std::string& what) {
  Store& store = TheStore();
  store.closed.clear();
  std::vector<Entry> entries;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    // A name libzip can't give becomes empty and is refused below. One refused name turns down the
    // whole archive.
    std::string name = raw ? raw : "";
    if (EntryNameClimbsOut(name)) {
      Log::Error(fmt::format("AssetBundle: {} holds an entry \"{}\" that leaves the bundle; not loaded", what, name));
      zip_discard(archive);
      return nullptr;
    }
    if (!name.empty() && name.back() == '/') continue;  // a folder
    const std::string path = Lower(name);
    // The zip index is stored because skipped folders shift the two lists: with a folder at 0, the
    // first file is entries[0] with index 1.
    entries.push_back({path, AssetNameOf(path), KindOf(path), static_cast<zip_uint64_t>(i), nullptr, nullptr});
  }
  std::unique_ptr<AssetBundle> bundle(new AssetBundle(archive, std::move(bytes), std::move(entries)));
  AssetBundle* out = bundle.get();
  store.bundles.push_back(std::move(bundle));
  return out;
}

AssetBundle* AssetBundle::LoadFromFile(const std::string& path) {
  // libzip reads an empty file as an empty archive; a bundle has its directory at least.
  std::error_code ec;
  // A missing file sets ec and goes on to zip_open, whose error then names the cause.
  if (const auto size = std::filesystem::file_size(path, ec); !ec && size < kSmallestArchive) {
    Log::Error(fmt::format("AssetBundle: {} is no bundle ({} bytes)", path, size));
    return nullptr;
  }
  int error = 0;
  zip* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    Log::Error(fmt::format("AssetBundle: can't open {}: {}", path, zip_error_strerror(&ze)));
    zip_error_fini(&ze);
    return nullptr;
  }
  return Open(archive, {}, path);
}

AssetBundle* AssetBundle::LoadFromMemory(std::vector<std::uint8_t> bytes) {
  if (bytes.size() < kSmallestArchive) {
    Log::Error(fmt::format("AssetBundle: the bytes given ({} bytes) are no bundle", bytes.size()));
    return nullptr;
  }
  zip_error_t ze;
  zip_error_init(&ze);
  // The bundle keeps the bytes; the source only reads them.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
  zip* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
  if (!archive) {
    Log::Error(fmt::format("AssetBundle: the bytes given ({} bytes) are no bundle: {}", bytes.size(),
                           zip_error_strerror(&ze)));
    // A failed open leaves the source with us; after a successful one the archive owns it.
    if (source) zip_source_free(source);
    zip_error_fini(&ze);
    return nullptr;
  }
  zip_error_fini(&ze);
  // Moving the vector keeps its buffer at the same address, so the pointer given to the zip source
  // still holds once the bundle owns the bytes.
  return Open(archive, std::move(bytes), "the bundle in memory");
}

// The load itself runs inside this call and blocks the caller; only the completion waits for the
// next frame. LoadFromMemoryAsync and LoadAssetAsync work the same way.
std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
  auto request = std::make_shared<AssetBundleCreateRequest>();
  request->assetBundle = LoadFromFile(path);
  CompleteNextFrame(request);
  return request;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::vector<std::uint8_t> bytes) {
  auto request = std::make_shared<AssetBundleCreateRequest>();
  request->assetBundle = LoadFromMemory(std::move(bytes));
  CompleteNextFrame(request);
  return request;
}

std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
  std::vector<AssetBundle*> out;
  for (auto& b : TheStore().bundles) out.push_back(b.get());
  return out;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) out.push_back(e.path);
  return out;
}

bool AssetBundle::Contains(std::string_view name) const {
  return const_cast<AssetBundle*>(this)->Find(name, AssetType::Any) != nullptr;
}

// Tries the full path, then the short name, where the extension no longer counts: "coin.png" can
// find "ui/coin.jpg". The first match in archive order that serves `type` wins, so with "coin.txt"
// ahead of "ui/coin.png", "coin" gives the text for Any and the picture for Texture.
AssetBundle::Entry* AssetBundle::Find(std::string_view name, AssetType type) {
  const std::string key = Lower(name);
  for (Entry& e : entries_)
    if (e.path == key && Serves(e.kind, type)) return &e;
  if (key.find('/') != std::string::npos) return nullptr;  // a path names one entry
  const std::string short_name = AssetNameOf(key);
  for (Entry& e : entries_)
    if (e.name == short_name && Serves(e.kind, type)) return &e;
  return nullptr;
}

std::optional<std::string> AssetBundle::ReadEntry(std::string_view path) {
  if (!archive_) return std::nullopt;
  const std::string key = Lower(path);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == key; });
  if (it == entries_.end()) return std::nullopt;
  zip_stat_t st;
  if (zip_stat_index(archive_, it->index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
  zip_file_t* file = zip_fopen_index(archive_, it->index, 0);
  if (!file) {
    Log::Error(fmt::format("AssetBundle {}: can't read {}: {}", this->name(), path, zip_strerror(archive_)));
    return std::nullopt;
  }
  std::string bytes(st.size, '\0');
  // zip_fread answers -1 on failure, which can't equal the expected size, so the signed comparison
  // below covers errors and short reads alike.
  zip_int64_t got = zip_fread(file, bytes.data(), bytes.size());
  // Reading past the end once more makes libzip check the entry's CRC.
  char tail;
  const bool ok = got == static_cast<zip_int64_t>(bytes.size()) && zip_fread(file, &tail, 1) == 0;
  if (!ok) Log::Error(fmt::format("AssetBundle {}: {} is damaged: {}", this->name(), path, zip_file_strerror(file)));
  zip_fclose(file);
  if (!ok) return std::nullopt;
  return bytes;
}

// Returns the cached asset or makes it from the entry's bytes. A std::exception while making it is
// logged and gives null with e.asset still empty, so a later load tries again. A material loads
// its texture through this same bundle while `e` is in use; that works because entries_ doesn't
// change size after opening.
Object* AssetBundle::Make(Entry& e, AssetType type) {
  if (!e.asset) {
    std::optional<std::string> bytes = ReadEntry(e.path);
    if (!bytes) return nullptr;
    try {
      switch (e.kind) {
        case EntryKind::Text: e.asset = std::make_shared<TextAsset>(e.name, std::move(*bytes)); break;
        case EntryKind::Texture: {
          auto texture = std::make_shared<Texture2D>(0, 0);
          const auto* p = reinterpret_cast<const std::uint8_t*>(bytes->data());
          if (!texture->LoadImage({p, bytes->size()})) throw std::invalid_argument("not a PNG or JPEG picture");
          texture->set_name(e.name);
          e.asset = std::move(texture);
          break;
        }
        case EntryKind::AudioClip: {
          AudioHeader h = ReadAudioHeader(*bytes);
          e.asset = std::make_shared<AudioClip>(e.name, h.length, h.frequency, h.channels);
          break;
        }
        case EntryKind::ObjectTemplate: e.asset = std::make_shared<ObjectTemplate>(e.name, *bytes); break;
        case EntryKind::Material: e.asset = MakeMaterial(e.name, *bytes, *this); break;
      }
    } catch (const std::exception& ex) {
      Log::Error(fmt::format("AssetBundle {}: {} can't be loaded: {}", this->name(), e.path, ex.what()));
      return nullptr;
    }
  }
  if (type != AssetType::Sprite) return e.asset.get();
  if (!e.sprite) {
    // Find gives a Sprite load only Texture entries, so this cast holds. The sprite covers the
    // whole picture: 64 by 32 pixels give the rectangle 0, 0, 64, 32.
    auto texture = std::static_pointer_cast<Texture2D>(e.asset);
    const Rect rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height()));
    e.sprite = Sprite::Create(texture, rect, Vector2(0.5f, 0.5f));
    if (!e.sprite) return nullptr;  // an empty picture has no sprite
    e.sprite->set_name(e.name);
  }
  return e.sprite.get();
}

// A closed bundle keeps its entry list, so archive_ is what tells that nothing can be loaded any
// more.
Object* AssetBundle::LoadAsset(std::string_view name, AssetType type) {
  if (!archive_) return nullptr;
  Entry* e = Find(name, type);
  return e ? Make(*e, type) : nullptr;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, AssetType type) {
  auto request = std::make_shared<AssetBundleRequest>();
  request->asset = LoadAsset(name, type);
  CompleteNextFrame(request);
  return request;
}

// Expires the asset even if others still use it. The entry stays, so the next load makes a new
// object.
void AssetBundle::ReleaseAsset(std::string_view name) {
  if (Entry* e = Find(name, AssetType::Any)) {
    Drop(e->sprite);
    Drop(e->asset);
  }
}

std::size_t AssetBundle::loaded_count() const {
  std::size_t n = 0;
  for (const Entry& e : entries_) n += (e.asset ? 1 : 0) + (e.sprite ? 1 : 0);
  return n;
}

// The sprite goes first because it holds its texture; once it is gone the texture can go in the
// same pass. While the sprite stays, so does the texture.
bool AssetBundle::DropUnused() {
  bool any = false;
  for (Entry& e : entries_) {
    if (e.sprite && OnlyKeeperHolds(e.sprite)) {
      Drop(e.sprite);
      any = true;
    }
    if (e.asset && !e.sprite && OnlyKeeperHolds(e.asset)) {
      Drop(e.asset);
      any = true;
    }
  }
  return any;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  if (!archive_) return;
  Store& store = TheStore();
  for (Entry& e : entries_) {
    if (unloadAllLoadedObjects) {
      Drop(e.sprite);
      Drop(e.asset);
    } else {
      if (e.sprite) store.loose.push_back(std::move(e.sprite));
      if (e.asset) store.loose.push_back(std::move(e.asset));
    }
  }
  // The archive closes before its bytes are freed, as it reads from them.
  zip_discard(archive_);
  archive_ = nullptr;
  bytes_.clear();
  bytes_.shrink_to_fit();
  Expire();
  // The caller may still be inside one of our members: free us later.
  auto it = std::find_if(store.bundles.begin(), store.bundles.end(), [this](auto& b) { return b.get() == this; });
  if (it != store.bundles.end()) {
    // Moving the pointer out first leaves an empty slot to erase; erasing it as it stood would
    // destroy this object in the middle of its own member.
    store.closed.push_back(std::move(*it));
    store.bundles.erase(it);
  }
}

Object* AssetStore::Keep(std::shared_ptr<Object> asset) {
  Object* out = asset.get();
  TheStore().loose.push_back(std::move(asset));
  return out;
}

// Looks among the loose assets, then in each open bundle. An asset of a known kind kept in neither
// also gives true: its handles expire while its owner still has the memory. False remains for
// other objects, such as a bundle.
bool AssetStore::Destroy(Object* asset) {
  Store& store = TheStore();
  auto it = std::find_if(store.loose.begin(), store.loose.end(), [asset](auto& o) { return o.get() == asset; });
  if (it != store.loose.end()) {
    Drop(*it);
    store.loose.erase(it);
    return true;
  }
  for (auto& bundle : store.bundles) {
    for (auto& e : bundle->entries_) {
      if (e.sprite.get() == asset) {
        Drop(e.sprite);
        return true;
      }
      // A texture takes its sprite along, while destroying the sprite alone leaves the texture,
      // and the next sprite load makes a new one.
      if (e.asset.get() == asset) {
        Drop(e.sprite);
        Drop(e.asset);
        return true;
      }
    }
  }
  // An asset made and owned by code answers "destroyed" from now on.
  if (!IsAssetKind(asset)) return false;
  Object::ExpireAsset(*asset);
  return true;
}

// Holding the returned pointer raises the use count, so UnloadUnusedAssets leaves the asset alone
// meanwhile.
std::shared_ptr<Object> AssetStore::Shared(const Object* asset) {
  if (!asset) return nullptr;
  Store& store = TheStore();
  for (auto& o : store.loose)
    if (o.get() == asset) return o;
  for (auto& bundle : store.bundles) {
    for (auto& e : bundle->entries_) {
      if (e.sprite.get() == asset) return e.sprite;
      if (e.asset.get() == asset) return e.asset;
    }
  }
  return nullptr;
}

// An asset tested before its holder waits for the next pass: a texture listed ahead of the one
// material that refers to it stays in the first pass and goes in the second, once the material is
// gone.
void AssetStore::UnloadUnusedAssets() {
  Store& store = TheStore();
  store.closed.clear();
  // A sprite holds its texture: repeat until a pass frees nothing.
  for (bool any = true; any;) {
    any = false;
    // DropUnused stands left of || so that it runs for every bundle, even once any is true.
    for (auto& bundle : store.bundles) any = bundle->DropUnused() || any;
    const std::size_t before = store.loose.size();
    std::erase_if(store.loose, [](auto& o) {
      if (!OnlyKeeperHolds(o)) return false;
      Drop(o);
      return true;
    });
    any = any || store.loose.size() != before;
  }
}

std::size_t AssetStore::loose_count() { return TheStore().loose.size(); }

void AssetStore::Reset() {
  Store& store = TheStore();
  while (!store.bundles.empty()) store.bundles.back()->Unload(true);
  // This has to follow the loop, as each Unload puts its bundle in closed.
  store.closed.clear();
  for (auto& o : store.loose) Drop(o);
  store.loose.clear();
}

}  // namespace hestrel
