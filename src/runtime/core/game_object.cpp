/*
 * Looks up, messages, builds and copies scene objects, nearly all of it on behalf of a World. The
 * static functions fetch World::current() on each call and answer null, an empty result or nothing
 * when no world is running. Lookups scan the world's object lists, while changes to activity or
 * components are checked here and then handed to the object's own world_. Messages run through
 * Deliver, which works on a snapshot of handles, because a handler may destroy or add components
 * while the loop is running.
 */
#include "runtime/core/game_object.h"

#include <fmt/format.h>

#include <typeinfo>

#include "runtime/core/report.h"
#include "runtime/core/transform.h"
#include "runtime/core/world.h"

namespace hestrel {

GameObject::GameObject(World* world, std::string name) : Object(std::move(name)), world_(world) {}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name) {
  World* w = World::current();
  if (!w) {
    detail::ReportError(fmt::format("GameObject '{}' can't be made: no world is running", name));
    return nullptr;
  }
  return w->NewGameObject(std::move(name));
}

namespace {
// Cuts at the first slash only: "A/B/C" gives {"A", "B/C"}, and a path without a slash comes back
// whole with an empty rest. Both views point into the caller's string, so they must not outlive
// it.
std::pair<std::string_view, std::string_view> SplitFirst(std::string_view path) {
  auto pos = path.find('/');
  if (pos == std::string_view::npos) return {path, {}};
  return {path.substr(0, pos), path.substr(pos + 1)};
}

// An empty rest means the path ended at start itself; otherwise the transform resolves what
// remains of the path.
GameObject* Below(GameObject* start, std::string_view rest) {
  if (rest.empty()) return start;
  Transform* t = start->transform()->Find(rest);
  return t ? t->gameObject() : nullptr;
}
}  // namespace

GameObject* GameObject::Find(std::string_view path) {
  World* w = World::current();
  if (!w || path.empty()) return nullptr;
  bool from_root = path.front() == '/';
  if (from_root) path.remove_prefix(1);
  auto [first, rest] = SplitFirst(path);
  // A bare name needs no descent, so it is compared directly with every active object.
  if (!from_root && path.find('/') == std::string_view::npos) {
    for (GameObject* go : w->objects())
      if (go->activeInHierarchy() && go->name() == path) return go;
    return nullptr;
  }
  // Names may repeat, so a candidate without the rest of the path does not end the search. With
  // two objects "A" of which just the second has a child "B", "A/B" still finds that child. A
  // leading slash narrows the starting points to roots.
  for (GameObject* go : from_root ? w->root_objects() : w->objects()) {
    if (go->name() != first) continue;
    GameObject* found = Below(go, rest);
    // Activity is tested on the end of the path, not on the object it started from.
    if (found && found->activeInHierarchy()) return found;
  }
  return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  World* w = World::current();
  if (!w) return nullptr;
  for (GameObject* go : w->objects())
    if (go->activeInHierarchy() && go->tag_ == tag) return go;
  return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  if (World* w = World::current())
    for (GameObject* go : w->objects())
      if (go->activeInHierarchy() && go->tag_ == tag) out.push_back(go);
  return out;
}

void GameObject::set_layer(int layer) {
  // An out-of-range layer is reported and the old one kept, so layer_ stays usable as a bit
  // position in a 32-bit mask.
  if (layer < 0 || layer > 31) {
    detail::ReportError(fmt::format("Layer {} for '{}' is out of range 0..31", layer, name()));
    return;
  }
  layer_ = layer;
}

void GameObject::SetActive(bool active) {
  // Setting the same value again must not trigger another refresh, and an object being destroyed
  // no longer changes state.
  if (active_self_ == active || destroying_) return;
  active_self_ = active;
  world_->RefreshActive(this);
}

// Takes ownership in every case: a refused component is destroyed when the parameter goes out of
// scope, and the caller gets null.
Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
  if (!component) return nullptr;
  if (destroying_) {
    detail::ReportError(fmt::format("Can't add a {} to '{}': it is being destroyed", component->TypeName(), name()));
    return nullptr;
  }
  if (auto* t = dynamic_cast<Transform*>(component.get())) {
    // A special transform replaces the plain one; a second of any kind is refused.
    if (typeid(*transform_) != typeid(Transform) || typeid(*t) == typeid(Transform)) {
      detail::ReportError(fmt::format("'{}' already has a {}", name(), transform_->TypeName()));
      return nullptr;
    }
    // Ownership moves from the Component pointer to a Transform pointer. The release comes first
    // so that two smart pointers never own the same object.
    component.release();
    world_->ReplaceTransform(this, std::unique_ptr<Transform>(t));
    return t;
  }
  // The raw pointer is saved before the move, which leaves component empty.
  Component* raw = component.get();
  world_->Attach(this, std::move(component));
  return raw;
}

Component* GameObject::GetComponent(std::string_view type_name) const {
  for (auto& c : components_)
    if (c->CachedTypeName() == type_name) return c.get();
  return nullptr;
}

bool GameObject::Deliver(std::string_view message, const std::any& arg) {
  bool handled = false;
  // Handlers may change components_, which would invalidate an iterator over it, so the loop walks
  // handles instead. Components added by a handler miss this message.
  std::vector<Handle<Component>> comps;
  for (auto& c : components_) comps.emplace_back(c.get());
  for (auto& h : comps) {
    auto* b = dynamic_cast<Behaviour*>(h.get());
    // Skips components that are not behaviours as well as those destroyed by an earlier handler.
    if (!b || b->destroyed_) continue;
    try {
      // The call stands left of the ||, so every behaviour gets the message even after one has
      // handled it.
      handled = b->ReceiveMessage(message, arg) || handled;
    } catch (...) {
      detail::ReportException(fmt::format("{}.{}", b->TypeName(), message), std::current_exception());
      // A handler that threw did exist, so the caller must not also report a missing receiver.
      handled = true;
    }
  }
  return handled;
}

void GameObject::SendMessage(std::string_view message, const std::any& arg, SendMessageOptions options) {
  bool handled = active_in_hierarchy_ && Deliver(message, arg);
  if (!handled && options == SendMessageOptions::RequireReceiver)
    detail::ReportError(fmt::format("SendMessage {} has no receiver!", message));
}

void GameObject::BroadcastMessage(std::string_view message, const std::any& arg, SendMessageOptions options) {
  std::vector<Handle<GameObject>> targets;
  // Targets are gathered before any handler runs, since handlers may reparent or destroy parts of
  // the tree. Each one is checked again before delivery, so an object deactivated meanwhile is
  // skipped.
  ForEachInTree([&](GameObject* go) { targets.emplace_back(go); }, false);
  bool handled = false;
  for (auto& h : targets)
    if (GameObject* go = h.get(); go && go->active_in_hierarchy_) handled = go->Deliver(message, arg) || handled;
  if (!handled && options == SendMessageOptions::RequireReceiver)
    detail::ReportError(fmt::format("BroadcastMessage {} has no receiver!", message));
}

// --- layers ---

int LayerMask::NameToLayer(std::string_view name) {
  World* w = World::current();
  if (!w || name.empty()) return -1;
  auto& names = w->layer_names();
  for (int i = 0; i < 32; ++i)
    if (names[static_cast<std::size_t>(i)] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  World* w = World::current();
  if (!w || layer < 0 || layer > 31) return {};
  return w->layer_names()[static_cast<std::size_t>(layer)];
}

void LayerMask::SetLayerName(int layer, std::string name) {
  World* w = World::current();
  if (w && layer >= 0 && layer <= 31) w->layer_names()[static_cast<std::size_t>(layer)] = std::move(name);
}

// Sets one bit per known name and skips unknown ones: names on layers 3 and 5 give 8 | 32 = 40. No
// match at all gives 0.
int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  int mask = 0;
  for (auto n : names)
    if (int l = NameToLayer(n); l >= 0) mask |= 1 << l;
  return mask;
}

// --- destroy and copy ---

void Destroy(Object* object, float delay) {
  if (World* w = World::current()) w->ScheduleDestroy(object, delay);
}

void DestroyImmediate(Object* object) {
  if (World* w = World::current()) w->DestroyNow(object);
}

void DontDestroyOnLoad(GameObject* object) {
  if (World* w = World::current()) w->MarkDontDestroyOnLoad(object);
}

GameObject* Instantiate(const GameObject* original, Transform* parent, bool world_position_stays) {
  World* w = World::current();
  return w ? w->Copy(original, parent, world_position_stays) : nullptr;
}

GameObject* Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent) {
  // World placement need not be kept here, because position and rotation are overwritten just
  // below.
  GameObject* copy = Instantiate(original, parent, false);
  if (copy) {
    copy->transform()->set_position(position);
    copy->transform()->set_rotation(rotation);
  }
  return copy;
}

}  // namespace hestrel
