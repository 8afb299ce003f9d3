#pragma once

// Scene objects. Owned by the World (one scene at a time plus the objects
// kept across scene loads); everyone else holds a Handle<GameObject>.

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/math.h"
#include "runtime/core/object.h"

namespace hestrel {

class Transform;
class World;

enum class SendMessageOptions { RequireReceiver, DontRequireReceiver };

class GameObject : public Object {
 public:
  // A new active object at the origin, a root of the active scene.
  static GameObject* Create(std::string name = "New Game Object");

  // The first active object with this name; a name with "/" is a path from
  // an object (a root when it starts with "/") down through its children.
  static GameObject* Find(std::string_view name_or_path);
  // The first active object with this tag, or every one.
  static GameObject* FindWithTag(std::string_view tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

  ~GameObject() override;

  Transform* transform() const { return transform_; }
  World* world() const { return world_; }

  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void set_layer(int layer);

  bool activeSelf() const { return active_self_; }
  bool activeInHierarchy() const { return active_in_hierarchy_; }
  // Runs OnEnable/OnDisable (and Awake the first time) over the object and
  // its descendants whose state changes.
  void SetActive(bool active);

  // Scene id (see World); objects kept across scene loads are in kDontDestroyOnLoadScene.
  int scene() const { return scene_; }

  template <class T, class... Args>
    requires std::is_base_of_v<Component, T>
  T* AddComponent(Args&&... args) {
    return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  Component* AddComponent(std::unique_ptr<Component> component);

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // Depth first from this object; inactive objects only when asked.
  template <class T>
  T* GetComponentInChildren(bool include_inactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool include_inactive = false) const;
  Component* GetComponent(std::string_view type_name) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Calls the message handlers of this object's behaviours; BroadcastMessage
  // also reaches every active descendant. Inactive objects receive nothing.
  void SendMessage(std::string_view name, const std::any& arg = {},
                   SendMessageOptions options = SendMessageOptions::RequireReceiver);
  void BroadcastMessage(std::string_view name, const std::any& arg = {},
                        SendMessageOptions options = SendMessageOptions::RequireReceiver);

 private:
  friend class World;
  friend class Transform;
  explicit GameObject(World* world, std::string name);

  // Calls fn on this object and each descendant, parents first.
  template <class Fn>
  void ForEachInTree(Fn&& fn, bool include_inactive) const;
  bool Deliver(std::string_view name, const std::any& arg);

  World* world_;
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_self_ = true;
  bool active_in_hierarchy_ = false;
  bool destroying_ = false;
  int scene_ = 0;
  std::size_t world_index_ = 0;
};

// Layer names, 0..31; the engine's defaults are preset.
struct LayerMask {
  static int NameToLayer(std::string_view name);  // -1 when unknown
  static std::string LayerToName(int layer);      // "" when unnamed
  static void SetLayerName(int layer, std::string name);
  static int GetMask(std::initializer_list<std::string_view> names);
};

// Destroys an object or component at the end of this frame, or after
// `delay` seconds of game time. Destroying an object takes its children.
void Destroy(Object* object, float delay = 0.0f);
// Destroys at once: callbacks run now, handles answer "destroyed" now.
void DestroyImmediate(Object* object);
// Keeps a root object (and its tree) across scene loads.
void DontDestroyOnLoad(GameObject* object);

// Copies a tree with its components; the copy's root is named "<name>(Clone)".
// Without a parent the copy takes the original's world placement; with one,
// it keeps the original's local placement under it, or its world placement
// when `world_position_stays`.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr,
                        bool world_position_stays = false);
GameObject* Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);
// Copies the component's object and returns the copy's matching component.
template <class T>
  requires std::is_base_of_v<Component, T>
T* Instantiate(const T* original, Transform* parent = nullptr) {
  if (!original) return nullptr;
  const GameObject* go = original->gameObject();
  auto& comps = go->components();
  std::size_t index = 0;
  while (index < comps.size() && comps[index].get() != original) ++index;
  GameObject* copy = Instantiate(go, parent);
  if (!copy || index >= copy->components().size()) return nullptr;
  return dynamic_cast<T*>(copy->components()[index].get());
}

// Original-to-copy map of one Instantiate.
class CloneMap {
 public:
  // The copy of `original` when it belongs to the copied tree, else `original`.
  Object* Map(Object* original) const {
    auto it = map_.find(original);
    return it == map_.end() ? original : it->second;
  }
  template <class T>
  Handle<T> Map(const Handle<T>& h) const {
    return Handle<T>(static_cast<T*>(Map(static_cast<Object*>(h.get()))));
  }
  void Add(const Object* original, Object* copy) { map_[const_cast<Object*>(original)] = copy; }

 private:
  std::unordered_map<Object*, Object*> map_;
};

template <class T>
T* Component::GetComponent() const {
  return game_object_ ? game_object_->GetComponent<T>() : nullptr;
}

}  // namespace hestrel

#include "runtime/core/transform.h"

namespace hestrel {

template <class Fn>
void GameObject::ForEachInTree(Fn&& fn, bool include_inactive) const {
  if (!include_inactive && !active_in_hierarchy_) return;
  fn(const_cast<GameObject*>(this));
  for (Transform* child : transform_->children()) child->gameObject()->ForEachInTree(fn, include_inactive);
}

template <class T>
T* GameObject::GetComponentInChildren(bool include_inactive) const {
  T* found = nullptr;
  ForEachInTree([&](GameObject* go) {
    if (!found) found = go->GetComponent<T>();
  }, include_inactive);
  return found;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool include_inactive) const {
  std::vector<T*> out;
  ForEachInTree([&](GameObject* go) {
    for (auto* c : go->GetComponents<T>()) out.push_back(c);
  }, include_inactive);
  return out;
}

}  // namespace hestrel
