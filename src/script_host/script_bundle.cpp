/*
 * Serves script text from a map of paths to bytes and counts what is loaded; after Unload it lists
 * and loads nothing.
 */
#include "script_host/script_bundle.h"

namespace hestrel {

std::vector<std::string> MemoryScriptBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  if (unloaded_) return names;
  names.reserve(assets_.size());
  for (const auto& [path, bytes] : assets_) names.push_back(path);
  return names;
}

std::optional<std::string> MemoryScriptBundle::LoadTextAsset(std::string_view path) {
  if (unloaded_) return std::nullopt;
  auto it = assets_.find(std::string(path));
  if (it == assets_.end()) return std::nullopt;
  // A multiset counts loads: two loads of one path need two releases.
  loaded_.insert(it->first);
  return it->second;
}

void MemoryScriptBundle::ReleaseTextAsset(std::string_view path) {
  auto it = loaded_.find(std::string(path));
  // Erasing by iterator drops one load; erasing by key would drop them all.
  if (it != loaded_.end()) loaded_.erase(it);
}

void MemoryScriptBundle::Unload(bool unloadAllLoadedObjects) {
  unloaded_ = true;
  if (unloadAllLoadedObjects) loaded_.clear();
}

}  // namespace hestrel
