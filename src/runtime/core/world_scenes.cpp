/*
 * Keeps a list of named scene builders and swaps the active scene by destroying the old root trees
 * and running the new builder. LoadScene switches at once outside a frame. Inside a frame it
 * queues the load in loads_, as LoadSceneAsync does in either case, and RunLoads later counts the
 * queued entries down. Both routes end in SwitchScene. The SceneManager statics forward to the
 * current World and do nothing, or give false, null or an empty string, when there is none.
 */
#include "runtime/core/world.h"

#include <fmt/format.h>

#include <algorithm>

#include "runtime/core/game_object.h"
#include "runtime/core/report.h"
#include "runtime/core/transform.h"
#include "runtime/core/world_detail.h"

// Scenes: the registry of builders, loads now, next frame or over two
// frames, and the objects kept across loads.

namespace hestrel {

// --- scenes ---

void World::RegisterScene(std::string name, SceneBuilder builder) {
  for (auto& [n, b] : scenes_)
    if (n == name) {
      // A name registered again replaces its builder in place, so each name has one entry.
      b = std::move(builder);
      return;
    }
  scenes_.emplace_back(std::move(name), std::move(builder));
}

bool World::HasScene(std::string_view name) const {
  return std::any_of(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.first == name; });
}

bool World::LoadScene(std::string_view name) {
  if (!HasScene(name)) {
    detail::ReportError(fmt::format("Scene '{}' couldn't be loaded: no scene of that name is registered", name));
    return false;
  }
  if (in_frame_)
    loads_.push_back({std::string(name), nullptr, 1});
  else
    SwitchScene(std::string(name));
  return true;
}

std::shared_ptr<AsyncOperation> World::LoadSceneAsync(std::string_view name) {
  if (!HasScene(name)) {
    detail::ReportError(fmt::format("Scene '{}' couldn't be loaded: no scene of that name is registered", name));
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  loads_.push_back({std::string(name), op, 2});
  return op;
}

void World::RunLoads() {
  if (loads_.empty()) return;
  // The queue is moved out first, so a load requested while a scene is being built lands in loads_
  // and waits for the next RunLoads.
  auto list = std::move(loads_);
  loads_.clear();
  for (auto& load : list) {
    // LoadScene queues 1, so its switch happens in the first pass. LoadSceneAsync queues 2: the
    // first pass leaves 1, reports 0.5 and requeues, the second reaches 0 and switches.
    if (--load.frames_left > 0) {
      if (load.op) load.op->SetProgress(0.5f);
      loads_.push_back(std::move(load));
      continue;
    }
    SwitchScene(load.name);
    if (load.op) load.op->Complete();
  }
}

void World::SwitchScene(const std::string& name) {
  for (GameObject* root : root_objects())
    if (root->scene_ != kDontDestroyOnLoadScene) DestroyTreeNow(root);
  active_scene_ = next_scene_id_++;
  active_scene_name_ = name;
  // A copy, because the builder may call RegisterScene, which can reallocate scenes_ or replace
  // the very builder that is running.
  SceneBuilder builder;
  for (auto& [n, b] : scenes_)
    if (n == name) builder = b;
  if (builder) detail::Guarded(fmt::format("building scene '{}'", name), builder);
}

void World::MarkDontDestroyOnLoad(GameObject* go) {
  if (!go || go->destroying_) return;
  if (go->transform_->parent()) {
    detail::ReportWarning(fmt::format("DontDestroyOnLoad only works for root objects ('{}')", go->name()));
    return;
  }
  // SwitchScene looks at the root's scene only; the whole tree is marked so that children carry
  // the same scene as their root.
  std::vector<GameObject*> tree;
  detail::CollectTree(go, tree);
  for (GameObject* g : tree) g->scene_ = kDontDestroyOnLoadScene;
}

// --- statics ---

void SceneManager::RegisterScene(std::string name, World::SceneBuilder builder) {
  if (World* w = World::current()) w->RegisterScene(std::move(name), std::move(builder));
}

bool SceneManager::LoadScene(std::string_view name) {
  World* w = World::current();
  return w && w->LoadScene(name);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name) {
  World* w = World::current();
  return w ? w->LoadSceneAsync(name) : nullptr;
}

std::string SceneManager::activeSceneName() {
  World* w = World::current();
  return w ? w->active_scene_name() : std::string();
}

}  // namespace hestrel
