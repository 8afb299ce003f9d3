#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hestrel {

// What the script host needs of a loaded resource bundle that carries
// scripts: its asset paths, each asset's text, and unloading. The bundle
// container implements it; tests use MemoryScriptBundle.
class ScriptBundle {
 public:
  virtual ~ScriptBundle() = default;

  // Every asset path the bundle lists, as it lists them (lower case).
  virtual std::vector<std::string> GetAllAssetNames() const = 0;
  // Loads the asset at `path` as a text asset; none when there is none.
  virtual std::optional<std::string> LoadTextAsset(std::string_view path) = 0;
  // Releases one text asset loaded by LoadTextAsset.
  virtual void ReleaseTextAsset(std::string_view path) = 0;
  // Unloads the bundle; with `unloadAllLoadedObjects` its loaded assets too.
  virtual void Unload(bool unloadAllLoadedObjects) = 0;
};

// A bundle held in memory: asset path to bytes.
class MemoryScriptBundle final : public ScriptBundle {
 public:
  MemoryScriptBundle() = default;
  explicit MemoryScriptBundle(std::map<std::string, std::string> assets) : assets_(std::move(assets)) {}

  void Add(std::string path, std::string bytes) { assets_[std::move(path)] = std::move(bytes); }

  std::vector<std::string> GetAllAssetNames() const override;
  std::optional<std::string> LoadTextAsset(std::string_view path) override;
  void ReleaseTextAsset(std::string_view path) override;
  void Unload(bool unloadAllLoadedObjects) override;

  bool unloaded() const { return unloaded_; }
  // Text assets loaded and not yet released or unloaded.
  const std::multiset<std::string>& loaded() const { return loaded_; }

 private:
  std::map<std::string, std::string> assets_;
  std::multiset<std::string> loaded_;
  bool unloaded_ = false;
};

}  // namespace hestrel
