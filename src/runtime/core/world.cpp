/*
 * Owns the scene objects, takes behaviours through their lifecycle and pumps the frame in Step. A
 * behaviour passes through Wake, BecomeLive and RunStarts before AddToPhases enters it in the
 * lists that RunPhase walks. Destroyed objects and components expire at once, but their memory
 * waits in graveyard_ until FreeGraveyard, since their own code may still be on the call stack.
 * Callbacks can change the tree, so the code around them works on snapshots or copies and tests
 * the state again afterwards.
 */
#include "runtime/core/world.h"

#include <fmt/format.h>

#include <algorithm>
#include <typeinfo>

#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/input.h"
#include "runtime/core/log.h"
#include "runtime/core/report.h"
#include "runtime/core/transform.h"
#include "runtime/core/world_detail.h"

// Objects, their components' lifecycle and the frame. Routines and delayed
// calls are in world_routines.cpp, scenes in world_scenes.cpp.

namespace hestrel {

using detail::CallBehaviour;
using detail::CollectTree;
using detail::kTimeSlack;

namespace {
// Each World saves the previous value on construction and puts it back on destruction, so nested
// worlds must end in reverse order.
World* g_current = nullptr;

// Indexed by CallbackKind, so the order has to follow that enum.
constexpr const char* kCallbackNames[kCallbackKinds] = {"Update", "LateUpdate", "FixedUpdate", "OnGUI"};

// Holds handles instead of pointers: a component destroyed by an earlier callback reads as null,
// and changes to the component list do not disturb the caller's loop.
std::vector<Handle<Component>> Snapshot(const GameObject* go) {
  std::vector<Handle<Component>> out;
  out.reserve(go->components().size());
  for (auto& c : go->components()) out.emplace_back(c.get());
  return out;
}

// Each world's placement numbers start in a range of their own, so a cache
// built in one world never matches a later world at the same address.
std::uint64_t FreshPlacementRange() {
  static std::uint64_t worlds = 0;
  // The first world starts at 1 << 40 and the second at 2 << 40, which leaves 2^40 numbers to
  // each.
  return ++worlds << 40;
}
}  // namespace

// Parents come before their children, and DestroyTreeNow runs its callbacks in this order.
void detail::CollectTree(GameObject* go, std::vector<GameObject*>& out) {
  out.push_back(go);
  for (Transform* child : go->transform()->children()) CollectTree(child->gameObject(), out);
}

World::World() : random_(5489u), previous_(g_current), placement_version_(FreshPlacementRange()) {
  g_current = this;
  layer_names_[0] = "Default";
  layer_names_[1] = "TransparentFX";
  layer_names_[2] = "Ignore Raycast";
  layer_names_[4] = "Water";
  layer_names_[5] = "UI";
}

World::~World() {
  // OnDestroy may make objects; a few rounds catch those.
  for (int round = 0; round < 8 && live_objects_ > 0; ++round)
    for (GameObject* root : root_objects()) DestroyTreeNow(root);
  for (auto& s : std::vector(routines_)) StopRoutine(s.get());
  routines_.clear();
  FreeGraveyard();
  objects_.clear();
  // Restored last, so callbacks and destructors run by the steps above still find this world as
  // the current one.
  g_current = previous_;
}

World* World::current() { return g_current; }

// --- objects ---

GameObject* World::NewGameObject(std::string name) {
  TouchPlacement();
  std::unique_ptr<GameObject> go(new GameObject(this, std::move(name)));
  std::unique_ptr<Transform> t(new Transform());
  t->game_object_ = go.get();
  go->transform_ = t.get();
  // The transform is entry 0 of components_; ReplaceTransform and Copy rely on that position.
  go->components_.push_back(std::move(t));
  go->scene_ = active_scene_;
  go->active_in_hierarchy_ = go->active_self_;
  // Lets DestroyTreeNow reach the owning slot without a search. FreeGraveyard renumbers it when it
  // packs objects_.
  go->world_index_ = objects_.size();
  GameObject* raw = go.get();
  objects_.push_back(std::move(go));
  ++live_objects_;
  return raw;
}

std::vector<GameObject*> World::objects() const {
  std::vector<GameObject*> out;
  out.reserve(std::min(live_objects_, objects_.size()));
  for (auto& go : objects_)
    if (go && !go->destroying_) out.push_back(go.get());
  return out;
}

std::vector<GameObject*> World::root_objects() const {
  std::vector<GameObject*> out;
  for (auto& go : objects_)
    if (go && !go->destroying_ && !go->transform_->parent()) out.push_back(go.get());
  return out;
}

void World::Attach(GameObject* go, std::unique_ptr<Component> c) {
  TouchPlacement();
  Component* raw = c.get();
  raw->game_object_ = go;
  go->components_.push_back(std::move(c));
  auto* b = dynamic_cast<Behaviour*>(raw);
  // On an active object, Awake runs before Attach returns, and so does OnEnable if the behaviour
  // is enabled. On an inactive one both wait for ActivateComponents.
  if (b && go->active_in_hierarchy_) Wake(b);
}

void World::ReplaceTransform(GameObject* go, std::unique_ptr<Transform> t, bool keep_placement) {
  TouchPlacement();
  Transform* old = go->transform_;
  t->game_object_ = go;
  t->parent_ = old->parent_;
  if (keep_placement) {
    t->local_rotation_ = old->local_rotation_;
    t->local_scale_ = old->local_scale_;
    // Uses the virtual setter so that a subclass can translate the position into its own values;
    // object and parent are already set by then.
    t->set_localPosition(old->localPosition());
  }
  // The new transform takes over the old one's entry, which keeps the sibling order.
  if (old->parent_)
    for (Transform*& sibling : old->parent_->children_)
      if (sibling == old) sibling = t.get();
  t->children_ = std::move(old->children_);
  old->children_.clear();
  for (Transform* child : t->children_) child->parent_ = t.get();
  old->parent_ = nullptr;
  go->transform_ = t.get();
  old->Expire();
  // Buried instead of freed, because callers further up the stack may still hold the old pointer.
  graveyard_.push_back(std::move(go->components_[0]));
  go->components_[0] = std::move(t);
}

void World::Wake(Behaviour* b) {
  if (!b->awake_) {
    // Set before the call, so Awake runs once even if it throws or toggles activity itself.
    b->awake_ = true;
    CallBehaviour(b, "Awake", [&] { b->Awake(); });
  }
  // Awake may have destroyed or disabled the behaviour or deactivated its object, so the state is
  // read only now.
  if (!b->destroyed_ && b->enabled_ && b->gameObject()->active_in_hierarchy_) BecomeLive(b);
}

// The callback lists hold exactly the behaviours that are live, started and
// (as far as we know) override the callback, so a frame only calls.
void World::AddToPhases(Behaviour* b) {
  for (int p = 0; p < kCallbackKinds; ++p) {
    // An index of 0 or more means the behaviour is already listed, so a second call adds no
    // duplicate.
    if (!(b->wants_ & (1u << p)) || b->phase_index_[p] >= 0) continue;
    b->phase_index_[p] = static_cast<int>(phases_[p].size());
    phases_[p].push_back(b);
  }
}

void World::RemoveFromPhases(Behaviour* b) {
  for (int p = 0; p < kCallbackKinds; ++p) RemoveFromPhase(b, static_cast<CallbackKind>(p));
}

void World::DropFromPhase(Behaviour* b, CallbackKind p) {
  // Clearing the bit makes the removal last: AddToPhases skips this callback when the behaviour is
  // enabled again.
  b->wants_ &= static_cast<unsigned char>(~(1u << p));
  RemoveFromPhase(b, p);
}

void World::RemoveFromPhase(Behaviour* b, CallbackKind p) {
  int& i = b->phase_index_[p];
  if (i < 0) return;
  // Nulled in place because RunPhase may be walking this list by index. Erasing would shift the
  // entries behind it and one could miss its call.
  phases_[p][static_cast<std::size_t>(i)] = nullptr;
  i = -1;
  phases_dirty_ = true;
}

void World::CompactPhases() {
  if (!phases_dirty_) return;
  phases_dirty_ = false;
  for (int p = 0; p < kCallbackKinds; ++p) {
    auto& list = phases_[p];
    std::erase(list, nullptr);
    // Closing gaps moves entries: [A, null, C] becomes [A, C], and C's index drops from 2 to 1.
    // Step calls this only outside the phase passes.
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->phase_index_[p] = static_cast<int>(i);
  }
}

// --- activation ---

void World::BecomeLive(Behaviour* b) {
  if (b->live_) return;
  // Set before OnEnable, so a nested attempt to enable the behaviour returns at once.
  b->live_ = true;
  TouchPlacement();
  CallBehaviour(b, "OnEnable", [&] { b->OnEnable(); });
  // OnEnable may have switched it off again, so live_ is tested afresh. A behaviour that has
  // started rejoins the lists; a new one queues for RunStarts, and start_queued_ keeps it from
  // queueing twice.
  if (b->live_ && b->started_) AddToPhases(b);
  if (b->live_ && !b->started_ && !b->start_queued_) {
    b->start_queued_ = true;
    starts_.emplace_back(b);
  }
}

void World::StopBeingLive(Behaviour* b) {
  if (!b->live_) return;
  b->live_ = false;
  TouchPlacement();
  // Done before OnDisable, so that if OnDisable enables the behaviour again, the entries
  // BecomeLive adds are not removed afterwards.
  RemoveFromPhases(b);
  CallBehaviour(b, "OnDisable", [&] { b->OnDisable(); });
}

void World::ActivateComponents(GameObject* go) {
  for (auto& h : Snapshot(go)) {
    // An earlier callback may have deactivated or destroyed the object; its remaining components
    // are then left alone.
    if (!go->active_in_hierarchy_ || go->destroying_) return;
    auto* b = dynamic_cast<Behaviour*>(h.get());
    if (!b || b->destroyed_ || b->gameObject() != go) continue;
    Wake(b);
  }
}

void World::DeactivateComponents(GameObject* go) {
  for (auto& h : Snapshot(go)) {
    auto* b = dynamic_cast<Behaviour*>(h.get());
    if (!b || b->gameObject() != go) continue;
    StopBeingLive(b);
    // Routines end with their object's activity, even on disabled behaviours.
    StopRoutines(b, {}, true);
  }
}

// Works in two stages. The walk only updates flags and collects the objects that changed; the
// callbacks follow, deactivations first, and so see the whole subtree in its new state.
void World::RefreshActive(GameObject* root) {
  TouchPlacement();
  std::vector<Handle<GameObject>> on, off;
  auto walk = [&](auto& self, GameObject* go, bool parent_active) -> void {
    bool now = go->active_self_ && parent_active && !go->destroying_;
    if (now != go->active_in_hierarchy_) {
      go->active_in_hierarchy_ = now;
      (now ? on : off).emplace_back(go);
    }
    for (Transform* child : go->transform_->children()) self(self, child->gameObject(), now);
  };
  Transform* parent = root->transform_->parent();
  // An object without a parent counts as being under an active one.
  walk(walk, root, parent ? parent->gameObject()->active_in_hierarchy_ : true);
  // The flag is tested again because a callback run in the meantime may have turned the object
  // back on.
  for (auto& h : off)
    if (GameObject* go = h.get(); go && !go->active_in_hierarchy_) DeactivateComponents(go);
  for (auto& h : on)
    if (GameObject* go = h.get(); go && go->active_in_hierarchy_) ActivateComponents(go);
}

void World::SetEnabled(Behaviour* b, bool on) {
  if (b->enabled_ == on) return;
  TouchPlacement();
  b->enabled_ = on;
  // Before Awake only the flag is stored; Wake reads it when the object becomes active.
  if (!b->awake_ || b->destroyed_ || !b->gameObject()) return;
  if (on && b->gameObject()->active_in_hierarchy_)
    BecomeLive(b);
  else if (!on)
    StopBeingLive(b);
}

// --- destruction ---

void World::ScheduleDestroy(Object* obj, double delay) {
  if (!obj) return;
  // Stores the slot, not the pointer, so RunDestroys can tell that the object is already gone. The
  // due time is in scaled game time, and a negative delay counts as 0.
  destroys_.push_back({obj->slot(), time_.time + std::max(0.0, delay)});
}

void World::DestroyNow(Object* obj) {
  if (!obj) return;
  // The order of the casts matters: a Transform is also a Component, and must be refused before
  // that branch could take it from its object.
  if (auto* go = dynamic_cast<GameObject*>(obj)) {
    DestroyTreeNow(go);
  } else if (auto* t = dynamic_cast<Transform*>(obj)) {
    detail::ReportError(fmt::format(
        "Can't destroy the Transform of '{}'; destroy the object instead", t->gameObject()->name()));
  } else if (auto* c = dynamic_cast<Component*>(obj)) {
    DestroyComponentNow(c);
  } else if (!obj->DestroyAsset()) {
    detail::ReportError(fmt::format("Destroy: '{}' is not a scene object", obj->name()));
  }
}

void World::DestroyComponentNow(Component* c) {
  GameObject* go = c->gameObject();
  if (!go || !c->slot()->object) return;
  TouchPlacement();
  if (auto* b = dynamic_cast<Behaviour*>(c)) {
    if (b->destroyed_) return;
    StopBeingLive(b);
    EndBehaviour(b);
    // OnDisable may have enabled the behaviour again and so put it back in the lists.
    RemoveFromPhases(b);
  }
  auto& comps = go->components_;
  // Looked up only now, since the callbacks above may have changed the component list.
  auto it = std::find_if(comps.begin(), comps.end(), [&](auto& p) { return p.get() == c; });
  if (it == comps.end()) return;
  c->Expire();
  graveyard_.push_back(std::move(*it));
  comps.erase(it);
}

void World::EndBehaviour(Behaviour* b) {
  StopRoutines(b, {}, true);
  // Set before OnDestroy, so a nested destroy of the same component returns early. A behaviour
  // that was not awake gets no OnDestroy.
  b->destroyed_ = true;
  if (b->awake_) CallBehaviour(b, "OnDestroy", [&] { b->OnDestroy(); });
}

void World::DestroyTreeNow(GameObject* root) {
  if (root->destroying_) return;
  TouchPlacement();
  std::vector<GameObject*> tree;
  CollectTree(root, tree);
  // The whole tree is marked before callbacks run: from here on SetParent and Copy refuse these
  // objects, and a nested DestroyTreeNow on one of them returns at once.
  for (GameObject* go : tree) go->destroying_ = true;
  for (GameObject* go : tree) {
    if (go->active_in_hierarchy_) {
      // Cleared first, so that enabling a behaviour from its own OnDisable does not make it live
      // again.
      go->active_in_hierarchy_ = false;
      DeactivateComponents(go);
    }
  }
  // A separate pass, so OnDisable has gone through the tree before the first of these OnDestroy
  // calls.
  for (GameObject* go : tree) {
    for (auto& h : Snapshot(go)) {
      if (auto* b = dynamic_cast<Behaviour*>(h.get()); b && !b->destroyed_) EndBehaviour(b);
    }
  }
  root->transform_->DetachFromParent();
  // Children that callbacks hung under the tree since it was collected.
  tree.clear();
  CollectTree(root, tree);
  for (GameObject* go : tree) {
    // A callback above may have destroyed an ancestor, and with it this
    // part of the tree: each object is buried once.
    if (!go->slot()->object) continue;
    go->destroying_ = true;
    for (auto& c : go->components_) {
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
        StopRoutines(b, {}, true);  // quietly: OnDestroy ran above, or never will
        b->destroyed_ = true;
        b->live_ = false;
        RemoveFromPhases(b);
      }
      c->Expire();
    }
    go->Expire();
    auto& slot = objects_[go->world_index_];
    // The move leaves a null slot behind, so the world_index_ of the other objects stays valid.
    graveyard_.push_back(std::move(slot));
    --live_objects_;
  }
}

void World::RunDestroys() {
  if (destroys_.empty()) return;
  std::vector<PendingDestroy> due;
  std::vector<PendingDestroy> later;
  // Split before anything is destroyed, so a destroy scheduled from OnDestroy lands in the new
  // destroys_ and waits for a later frame. The slack absorbs rounding in the summed frame times.
  for (auto& d : destroys_) (d.due <= time_.time + kTimeSlack ? due : later).push_back(std::move(d));
  destroys_ = std::move(later);
  for (auto& d : due)
    if (Object* obj = d.slot->object) DestroyNow(obj);
}

void World::FreeGraveyard() {
  // Destructors may bury more, so each batch moves to a local and the loop repeats until nothing
  // is added.
  while (!graveyard_.empty()) {
    auto dead = std::move(graveyard_);
    graveyard_.clear();
    dead.clear();
  }
  // Packs only when it pays: 100 slots with 49 live objects are packed, with 50 they are not.
  if (objects_.size() > 64 && live_objects_ < objects_.size() / 2) {
    std::erase(objects_, nullptr);
    for (std::size_t i = 0; i < objects_.size(); ++i) objects_[i]->world_index_ = i;
  }
}


// --- copies ---

GameObject* World::Copy(const GameObject* original, Transform* parent, bool world_position_stays) {
  if (!original || original->destroying_ || !original->slot()->object) {
    detail::ReportError("Instantiate: the object to copy is null or destroyed");
    return nullptr;
  }
  if (parent && parent->gameObject()->destroying_) {
    detail::ReportError("Instantiate: the parent is being destroyed");
    return nullptr;
  }
  CloneMap map;
  std::vector<std::pair<const GameObject*, GameObject*>> pairs;
  auto build = [&](auto& self, const GameObject* src, Transform* dst_parent) -> GameObject* {
    GameObject* go = NewGameObject(src->name());
    const Transform* st = src->transform_;
    // NewGameObject already made a plain Transform, so only a subclass has to be cloned.
    if (typeid(*st) != typeid(Transform)) {
      std::unique_ptr<Component> c;
      // If Clone throws, c stays null and the branch below reports it.
      detail::Guarded(fmt::format("{}.Clone", st->TypeName()), [&] { c = st->Clone(); });
      if (auto* ct = dynamic_cast<Transform*>(c.get())) {
        c.release();
        ReplaceTransform(go, std::unique_ptr<Transform>(ct), false);  // the copy has its own placement
      } else {
        detail::ReportError(fmt::format("Instantiate: the {} of '{}' can't be copied; the copy gets a Transform",
                                        st->TypeName(), src->name()));
      }
    }
    go->active_self_ = src->active_self_;
    go->active_in_hierarchy_ = false;  // callbacks wait until the whole copy exists
    go->tag_ = src->tag_;
    go->layer_ = src->layer_;
    // Read after ReplaceTransform, which may have swapped the object's transform.
    Transform* t = go->transform_;
    t->local_position_ = st->local_position_;
    t->local_rotation_ = st->local_rotation_;
    t->local_scale_ = st->local_scale_;
    if (dst_parent) {
      t->parent_ = dst_parent;
      dst_parent->children_.push_back(t);
      go->scene_ = dst_parent->gameObject()->scene_;
    }
    map.Add(src, go);
    map.Add(st, t);
    pairs.emplace_back(src, go);
    for (Transform* child : st->children()) self(self, child->gameObject(), t);
    return go;
  };
  GameObject* root = build(build, original, nullptr);
  root->set_name(original->name() + "(Clone)");

  std::vector<Component*> copies;
  for (auto& [src, go] : pairs) {
    // Starts at 1 because entry 0 is the transform, which build has dealt with.
    for (std::size_t i = 1; i < src->components_.size(); ++i) {
      const Component* sc = src->components_[i].get();
      std::unique_ptr<Component> c;
      detail::Guarded(fmt::format("{}.Clone", sc->TypeName()), [&] { c = sc->Clone(); });
      if (!c) {
        detail::ReportError(
            fmt::format("Instantiate: the {} of '{}' can't be copied; the copy goes without it", sc->TypeName(),
                        src->name()));
        continue;
      }
      map.Add(sc, c.get());
      c->game_object_ = go;
      copies.push_back(c.get());
      go->components_.push_back(std::move(c));
    }
  }
  // Waits until the clones are in the map, since a component may refer to one that was copied
  // after it.
  for (Component* c : copies) detail::Guarded(fmt::format("{}.RemapReferences", c->TypeName()), [&] {
      c->RemapReferences(map);
    });

  const Transform* ot = original->transform_;
  Transform* rt = root->transform_;
  if (!parent) {
    // Without a parent, local values are world values, so the copy of a nested object takes the
    // original's world placement.
    rt->set_localPosition(ot->position());
    rt->local_rotation_ = ot->rotation();
    rt->local_scale_ = ot->lossyScale();
  } else {
    rt->parent_ = parent;
    parent->children_.push_back(rt);
    root->scene_ = parent->gameObject()->scene_;
    for (auto& [src, go] : pairs) go->scene_ = root->scene_;
    // When false, the local values copied in build stand and now apply under the new parent.
    if (world_position_stays) {
      rt->set_position(ot->position());
      rt->set_rotation(ot->rotation());
      Vector3 ps = parent->lossyScale(), ws = ot->lossyScale();
      auto div = [](float a, float b) { return b == 0 ? 0 : a / b; };
      rt->local_scale_ = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
    }
  }
  // RefreshActive runs Awake and OnEnable, which may destroy the copy; the handle then yields null
  // instead of a stale pointer.
  Handle<GameObject> result(root);
  RefreshActive(root);
  return result.get();
}

// --- frame pump ---

int World::AddFrameHook(FramePhase phase, std::function<void()> fn) {
  hooks_.push_back({next_hook_id_, phase, std::move(fn)});
  return next_hook_id_++;
}

void World::RemoveFrameHook(int id) {
  // Only empties the function, because RunHooks may be walking hooks_; it erases the empty entries
  // after its loop.
  for (auto& h : hooks_)
    if (h.id == id) h.fn = nullptr;
}

void World::RunHooks(FramePhase phase) {
  // The size is read on each turn, so a hook added for this phase by another hook still runs in
  // this pass.
  for (std::size_t i = 0; i < hooks_.size(); ++i) {
    if (hooks_[i].phase != phase || !hooks_[i].fn) continue;
    auto fn = hooks_[i].fn;  // a hook may add hooks
    detail::Guarded("frame hook", fn);
  }
  std::erase_if(hooks_, [](const Hook& h) { return !h.fn; });
}

template <CallbackKind P>
void World::RunPhase() {
  auto& list = phases_[P];
  // Behaviours (re)added during the pass wait for the next one: one that
  // re-enables itself in Update must not be called again and again.
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) {
    Behaviour* b = list[i];
    // The entry is null if the behaviour was disabled or destroyed before its turn.
    if (!b) continue;
    try {
      if constexpr (P == kUpdateCallback) b->Update();
      if constexpr (P == kLateUpdateCallback) b->LateUpdate();
      if constexpr (P == kFixedUpdateCallback) b->FixedUpdate();
      if constexpr (P == kOnGUICallback) b->OnGUI();
    } catch (...) {
      detail::ReportException(fmt::format("{}.{}", b->TypeName(), kCallbackNames[P]), std::current_exception());
    }
  }
}

void World::RunStarts() {
  // Objects made in a Start start in the same frame; the bound stops a
  // behaviour that makes a new one in every Start.
  for (int round = 0; round < 64 && !starts_.empty(); ++round) {
    // Taken out whole, so behaviours queued by a Start collect in a fresh list for the next round.
    // What is left after 64 rounds waits for the next frame.
    auto list = std::move(starts_);
    starts_.clear();
    for (auto& h : list) {
      Behaviour* b = h.get();
      if (!b) continue;
      // Cleared even when the entry is skipped below, so BecomeLive can queue the behaviour again
      // once it is enabled.
      b->start_queued_ = false;
      if (!b->live_ || b->started_ || b->destroyed_) continue;
      b->started_ = true;
      CallBehaviour(b, "Start", [&] { b->Start(); });
      if (b->live_ && !b->destroyed_) AddToPhases(b);
    }
  }
}

void World::RunFixedSteps() {
  // The floor keeps a zero step from looping forever.
  double step = std::max(time_.fixed_delta_time, 1e-4);
  // With step 0.02, fixed time 1.00 and game time 1.05, two steps run up to 1.04 and the remaining
  // 0.01 carries over to later frames.
  while (time_.fixed_time + step <= time_.time + kTimeSlack) {
    time_.fixed_time += step;
    double frame_delta = time_.delta_time;
    // Time::deltaTime reads this field, so code in the step sees the step length; the frame's own
    // value is put back afterwards.
    time_.delta_time = step;
    time_.in_fixed_step = true;
    RunPhase<kFixedUpdateCallback>();
    RunHooks(FramePhase::FixedStep);
    ResumeRoutines(Pass::Fixed);
    time_.in_fixed_step = false;
    time_.delta_time = frame_delta;
  }
}

void World::Step(double unscaled_dt) {
  if (in_frame_) {
    detail::ReportError("World::Step called inside a frame; ignored");
    return;
  }
  FreeGraveyard();
  CompactPhases();
  in_frame_ = true;
  end_of_frame_reached_ = false;
  unscaled_dt = std::max(0.0, unscaled_dt);
  ++time_.frame_count;
  time_.unscaled_delta_time = unscaled_dt;
  time_.unscaled_time += unscaled_dt;
  // The cap applies before the scale: a stall of 2 s with a maximum of 0.25 and scale 2 advances
  // game time by 0.5, while unscaled time takes the full 2.
  time_.delta_time = std::min(unscaled_dt, time_.maximum_delta_time) * time_.time_scale;
  time_.time += time_.delta_time;

  Log::DeliverPending();
  RunHooks(FramePhase::BeginFrame);
  RunLoads();
  // Runs ahead of the callback passes, so Start precedes a behaviour's first Update. One created
  // during Update starts in the next frame.
  RunStarts();
  RunFixedSteps();
  RunPhase<kUpdateCallback>();
  RunHooks(FramePhase::Update);
  RunInvokes();
  ResumeRoutines(Pass::Update);
  RunPhase<kLateUpdateCallback>();
  RunHooks(FramePhase::LateUpdate);
  RunPhase<kOnGUICallback>();
  end_of_frame_reached_ = true;
  ResumeRoutines(Pass::EndOfFrame);
  // Comes late in the frame, so an object scheduled for destruction in Update can still get its
  // LateUpdate and OnGUI.
  RunDestroys();
  RunHooks(FramePhase::EndFrame);
  Input::EndFrame();  // what was pressed or released showed for this frame only
  in_frame_ = false;

  std::erase_if(routines_, [](auto& s) { return s->finished; });
  FreeGraveyard();
  CompactPhases();
}

// --- application ---

void World::TellAwakeBehaviours(const char* callback, const std::function<void(Behaviour*)>& tell) {
  // This is a list of raw pointers. An object destroyed by an earlier callback still sits in the
  // graveyard with its active flag off, so the test below skips it.
  for (GameObject* go : objects()) {
    if (!go->active_in_hierarchy_) continue;
    // Disabled behaviours are told too, provided they are awake.
    for (auto& h : Snapshot(go))
      if (auto* b = dynamic_cast<Behaviour*>(h.get()); b && b->awake_ && !b->destroyed_)
        CallBehaviour(b, callback, [&] { tell(b); });
  }
}

void World::SetPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  TellAwakeBehaviours("OnApplicationPause", [paused](Behaviour* b) { b->OnApplicationPause(paused); });
}

void World::Shutdown() {
  if (shut_down_) return;
  // Set before the callbacks, so a Shutdown call from OnApplicationQuit returns at once.
  shut_down_ = true;
  TellAwakeBehaviours("OnApplicationQuit", [](Behaviour* b) { b->OnApplicationQuit(); });
  for (GameObject* root : root_objects()) DestroyTreeNow(root);
  if (!in_frame_) FreeGraveyard();  // inside a frame the caller may be one of them
}

}  // namespace hestrel
