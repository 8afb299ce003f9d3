#include "runtime/core/world.h"

#include <fmt/format.h>

#include <algorithm>

#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/input.h"
#include "runtime/core/log.h"
#include "runtime/core/report.h"
#include "runtime/core/transform.h"

namespace hestrel {

namespace {
World* g_current = nullptr;

constexpr const char* kCallbackNames[kCallbackKinds] = {"Update", "LateUpdate", "FixedUpdate", "OnGUI"};

// Float sums of frame times miss round figures by a hair; a wait for 1 s over
// ten frames of 0.1 s must end on the tenth.
constexpr double kTimeSlack = 1e-6;

template <class Fn>
void Call(Behaviour* b, const char* what, Fn&& fn) {
  try {
    fn();
  } catch (...) {
    detail::ReportException(fmt::format("{}.{}", b->TypeName(), what), std::current_exception());
  }
}

void CollectTree(GameObject* go, std::vector<GameObject*>& out) {
  out.push_back(go);
  for (Transform* child : go->transform()->children()) CollectTree(child->gameObject(), out);
}

std::vector<Handle<Component>> Snapshot(const GameObject* go) {
  std::vector<Handle<Component>> out;
  out.reserve(go->components().size());
  for (auto& c : go->components()) out.emplace_back(c.get());
  return out;
}
}  // namespace

namespace {
// Each world's placement numbers start in a range of their own, so a cache
// built in one world never matches a later world at the same address.
std::uint64_t FreshPlacementRange() {
  static std::uint64_t worlds = 0;
  return ++worlds << 40;
}
}  // namespace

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
  go->components_.push_back(std::move(t));
  go->scene_ = active_scene_;
  go->active_in_hierarchy_ = go->active_self_;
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
  if (b && go->active_in_hierarchy_) Wake(b);
}

void World::Wake(Behaviour* b) {
  if (!b->awake_) {
    b->awake_ = true;
    Call(b, "Awake", [&] { b->Awake(); });
  }
  if (!b->destroyed_ && b->enabled_ && b->gameObject()->active_in_hierarchy_) BecomeLive(b);
}

// The callback lists hold exactly the behaviours that are live, started and
// (as far as we know) override the callback, so a frame only calls.
void World::AddToPhases(Behaviour* b) {
  for (int p = 0; p < kCallbackKinds; ++p) {
    if (!(b->wants_ & (1u << p)) || b->phase_index_[p] >= 0) continue;
    b->phase_index_[p] = static_cast<int>(phases_[p].size());
    phases_[p].push_back(b);
  }
}

void World::RemoveFromPhases(Behaviour* b) {
  for (int p = 0; p < kCallbackKinds; ++p) RemoveFromPhase(b, static_cast<CallbackKind>(p));
}

void World::DropFromPhase(Behaviour* b, CallbackKind p) {
  b->wants_ &= static_cast<unsigned char>(~(1u << p));
  RemoveFromPhase(b, p);
}

void World::RemoveFromPhase(Behaviour* b, CallbackKind p) {
  int& i = b->phase_index_[p];
  if (i < 0) return;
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
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->phase_index_[p] = static_cast<int>(i);
  }
}

// --- activation ---

void World::BecomeLive(Behaviour* b) {
  if (b->live_) return;
  b->live_ = true;
  TouchPlacement();
  Call(b, "OnEnable", [&] { b->OnEnable(); });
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
  RemoveFromPhases(b);
  Call(b, "OnDisable", [&] { b->OnDisable(); });
}

void World::ActivateComponents(GameObject* go) {
  for (auto& h : Snapshot(go)) {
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
  walk(walk, root, parent ? parent->gameObject()->active_in_hierarchy_ : true);
  for (auto& h : off)
    if (GameObject* go = h.get(); go && !go->active_in_hierarchy_) DeactivateComponents(go);
  for (auto& h : on)
    if (GameObject* go = h.get(); go && go->active_in_hierarchy_) ActivateComponents(go);
}

void World::SetEnabled(Behaviour* b, bool on) {
  if (b->enabled_ == on) return;
  TouchPlacement();
  b->enabled_ = on;
  if (!b->awake_ || b->destroyed_ || !b->gameObject()) return;
  if (on && b->gameObject()->active_in_hierarchy_)
    BecomeLive(b);
  else if (!on)
    StopBeingLive(b);
}

// --- destruction ---

void World::ScheduleDestroy(Object* obj, double delay) {
  if (!obj) return;
  destroys_.push_back({obj->slot(), time_.time + std::max(0.0, delay)});
}

void World::DestroyNow(Object* obj) {
  if (!obj) return;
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
    RemoveFromPhases(b);
  }
  auto& comps = go->components_;
  auto it = std::find_if(comps.begin(), comps.end(), [&](auto& p) { return p.get() == c; });
  if (it == comps.end()) return;
  c->Expire();
  graveyard_.push_back(std::move(*it));
  comps.erase(it);
}

void World::EndBehaviour(Behaviour* b) {
  StopRoutines(b, {}, true);
  b->destroyed_ = true;
  if (b->awake_) Call(b, "OnDestroy", [&] { b->OnDestroy(); });
}

void World::DestroyTreeNow(GameObject* root) {
  if (root->destroying_) return;
  TouchPlacement();
  std::vector<GameObject*> tree;
  CollectTree(root, tree);
  for (GameObject* go : tree) go->destroying_ = true;
  for (GameObject* go : tree) {
    if (go->active_in_hierarchy_) {
      go->active_in_hierarchy_ = false;
      DeactivateComponents(go);
    }
  }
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
    graveyard_.push_back(std::move(slot));
    --live_objects_;
  }
}

void World::RunDestroys() {
  if (destroys_.empty()) return;
  std::vector<PendingDestroy> due;
  std::vector<PendingDestroy> later;
  for (auto& d : destroys_) (d.due <= time_.time + kTimeSlack ? due : later).push_back(std::move(d));
  destroys_ = std::move(later);
  for (auto& d : due)
    if (Object* obj = d.slot->object) DestroyNow(obj);
}

void World::FreeGraveyard() {
  while (!graveyard_.empty()) {
    auto dead = std::move(graveyard_);
    graveyard_.clear();
    dead.clear();
  }
  if (objects_.size() > 64 && live_objects_ < objects_.size() / 2) {
    std::erase(objects_, nullptr);
    for (std::size_t i = 0; i < objects_.size(); ++i) objects_[i]->world_index_ = i;
  }
}

void World::MarkDontDestroyOnLoad(GameObject* go) {
  if (!go || go->destroying_) return;
  if (go->transform_->parent()) {
    detail::ReportWarning(fmt::format("DontDestroyOnLoad only works for root objects ('{}')", go->name()));
    return;
  }
  std::vector<GameObject*> tree;
  CollectTree(go, tree);
  for (GameObject* g : tree) g->scene_ = kDontDestroyOnLoadScene;
}

// --- frame pump ---

int World::AddFrameHook(FramePhase phase, std::function<void()> fn) {
  hooks_.push_back({next_hook_id_, phase, std::move(fn)});
  return next_hook_id_++;
}

void World::RemoveFrameHook(int id) {
  for (auto& h : hooks_)
    if (h.id == id) h.fn = nullptr;
}

void World::RunHooks(FramePhase phase) {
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
    auto list = std::move(starts_);
    starts_.clear();
    for (auto& h : list) {
      Behaviour* b = h.get();
      if (!b) continue;
      b->start_queued_ = false;
      if (!b->live_ || b->started_ || b->destroyed_) continue;
      b->started_ = true;
      Call(b, "Start", [&] { b->Start(); });
      if (b->live_ && !b->destroyed_) AddToPhases(b);
    }
  }
}

void World::RunFixedSteps() {
  double step = std::max(time_.fixed_delta_time, 1e-4);
  while (time_.fixed_time + step <= time_.time + kTimeSlack) {
    time_.fixed_time += step;
    double frame_delta = time_.delta_time;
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
  time_.delta_time = std::min(unscaled_dt, time_.maximum_delta_time) * time_.time_scale;
  time_.time += time_.delta_time;

  Log::DeliverPending();
  RunHooks(FramePhase::BeginFrame);
  RunLoads();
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
  for (GameObject* go : objects()) {
    if (!go->active_in_hierarchy_) continue;
    for (auto& h : Snapshot(go))
      if (auto* b = dynamic_cast<Behaviour*>(h.get()); b && b->awake_ && !b->destroyed_)
        Call(b, callback, [&] { tell(b); });
  }
}

void World::SetPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  TellAwakeBehaviours("OnApplicationPause", [paused](Behaviour* b) { b->OnApplicationPause(paused); });
}

void World::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  TellAwakeBehaviours("OnApplicationQuit", [](Behaviour* b) { b->OnApplicationQuit(); });
  for (GameObject* root : root_objects()) DestroyTreeNow(root);
  if (!in_frame_) FreeGraveyard();  // inside a frame the caller may be one of them
}

// --- scenes ---

void World::RegisterScene(std::string name, SceneBuilder builder) {
  for (auto& [n, b] : scenes_)
    if (n == name) {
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
  auto list = std::move(loads_);
  loads_.clear();
  for (auto& load : list) {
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
  SceneBuilder builder;
  for (auto& [n, b] : scenes_)
    if (n == name) builder = b;
  if (builder) detail::Guarded(fmt::format("building scene '{}'", name), builder);
}

// --- routines ---

RoutineHandle World::StartRoutine(Behaviour* owner, Routine r, std::string name,
                                  detail::RoutineState* nested_parent) {
  if (!r) return {};
  GameObject* go = owner ? owner->gameObject() : nullptr;
  if (!go || owner->destroyed_ || !go->active_in_hierarchy_) {
    detail::ReportError(fmt::format("Routine couldn't be started because the object '{}' is inactive",
                                    go ? go->name() : std::string()));
    return {};
  }
  auto s = std::make_shared<detail::RoutineState>();
  s->handle = r.release();
  s->handle.promise().state = s.get();
  s->world = this;
  s->owner = owner;
  ++owner->routine_count_;
  s->name = std::move(name);
  s->nested_parent = nested_parent;
  routines_.push_back(s);
  StepRoutine(s);
  return RoutineHandle(s);
}

void World::StepRoutine(const std::shared_ptr<detail::RoutineState>& s) {
  if (s->finished || s->running) return;
  s->waiting = false;
  s->operation.reset();
  s->awaited.reset();
  s->running = true;
  s->handle.resume();
  s->running = false;
  if (s->handle.done())
    FinishRoutine(s.get(), true);
  else if (s->stop_requested)
    FinishRoutine(s.get(), false);
}

void World::FinishRoutine(detail::RoutineState* s, bool completed) {
  if (s->finished) return;
  s->finished = true;
  if (s->owner) --s->owner->routine_count_;
  auto keep = s->nested;  // the child may hold the last reference to nothing else
  s->nested.reset();
  if (keep) StopRoutine(keep.get());
  if (completed && s->handle.promise().error) {
    std::string where = s->name.empty() ? "routine" : fmt::format("routine '{}'", s->name);
    if (s->owner) where = fmt::format("{} of {}", where, s->owner->TypeName());
    detail::ReportException(where, s->handle.promise().error);
  }
  auto h = std::exchange(s->handle, {});
  h.destroy();
  for (std::size_t i = 0; i < routines_.size(); ++i) {
    auto w = routines_[i];
    if (w->finished || !w->waiting || w->kind != Wait::Kind::Routine || w->awaited.get() != s) continue;
    if (w->nested.get() == s) w->nested.reset();
    if (completed)
      StepRoutine(w);
    else
      w->waiting = false;  // resumes at the next pass
  }
}

void World::StopRoutine(detail::RoutineState* s) {
  if (!s || s->finished) return;
  if (s->running)
    s->stop_requested = true;
  else
    FinishRoutine(s, false);
}

void World::StopRoutines(Behaviour* owner, std::string_view name, bool all) {
  if (owner->routine_count_ == 0) return;
  for (auto& s : std::vector(routines_))
    if (s->owner == owner && !s->finished && (all || s->name == name)) StopRoutine(s.get());
}

void World::SuspendOn(detail::RoutineState* s, const Wait& w) {
  s->waiting = true;
  s->kind = w.kind;
  s->frame = time_.frame_count + 1;
  switch (w.kind) {
    case Wait::Kind::EndOfFrame:
      s->frame = in_frame_ && !end_of_frame_reached_ ? time_.frame_count : time_.frame_count + 1;
      break;
    case Wait::Kind::Seconds:
      s->until = time_.time + w.seconds;
      break;
    case Wait::Kind::SecondsRealtime:
      s->until = time_.unscaled_time + w.seconds;
      break;
    case Wait::Kind::Operation:
      s->operation = w.operation;
      break;
    case Wait::Kind::Routine:
      s->awaited = w.routine.state();
      if (!s->awaited || s->awaited->finished) s->waiting = false;
      break;
    default:
      break;
  }
}

bool World::ReadyFor(const detail::RoutineState& s, Pass pass) const {
  if (s.finished || s.running) return false;
  if (!s.waiting) return true;
  using K = Wait::Kind;
  switch (pass) {
    case Pass::Fixed:
      return s.kind == K::FixedUpdate;
    case Pass::EndOfFrame:
      return s.kind == K::EndOfFrame && time_.frame_count >= s.frame;
    case Pass::Update:
      break;
  }
  bool next_frame = time_.frame_count >= s.frame;
  switch (s.kind) {
    case K::NextFrame:
      return next_frame;
    case K::Seconds:
      return next_frame && time_.time + kTimeSlack >= s.until;
    case K::SecondsRealtime:
      return next_frame && time_.unscaled_time + kTimeSlack >= s.until;
    case K::Operation:
      return next_frame && (!s.operation || s.operation->is_done());
    case K::Routine:
      return !s.awaited || s.awaited->finished;
    default:
      return false;
  }
}

void World::ResumeRoutines(Pass pass) {
  std::size_t n = routines_.size();
  for (std::size_t i = 0; i < n && i < routines_.size(); ++i) {
    auto s = routines_[i];
    if (ReadyFor(*s, pass)) StepRoutine(s);
  }
}

// --- delayed calls ---

void World::AddInvoke(Behaviour* owner, std::string name, double delay, std::function<void()> fn, double repeat) {
  if (!fn) return;
  invokes_.push_back({Handle<Behaviour>(owner), std::move(name), time_.time + std::max(0.0, delay),
                      std::max(0.0, repeat), std::move(fn)});
}

void World::CancelInvokes(const Behaviour* owner, std::string_view name, bool all) {
  for (auto& i : invokes_)
    if (i.owner.get() == owner && (all || i.name == name)) i.fn = nullptr;
}

bool World::IsInvoking(const Behaviour* owner, std::string_view name) const {
  for (auto& i : invokes_)
    if (i.fn && i.owner.get() == owner && i.name == name) return true;
  return false;
}

void World::RunInvokes() {
  if (invokes_.empty()) return;
  // Calls added by a call wait for the next frame.
  const std::size_t n = invokes_.size();
  for (std::size_t k = 0; k < n; ++k) {
    auto& i = invokes_[k];
    Behaviour* b = i.owner.get();
    if (!i.fn || !b || b->destroyed_ || time_.time + kTimeSlack < i.due) continue;
    auto fn = i.fn;
    std::string name = i.name;  // `i` may move when the call adds another
    if (i.repeat > 0)
      i.due += i.repeat;
    else
      i.fn = nullptr;
    Call(b, name.c_str(), [&] { fn(); });
  }
  std::erase_if(invokes_, [](const PendingInvoke& i) { return !i.fn || i.owner.destroyed(); });
}

// --- statics ---

namespace {
FrameTime* T() { return g_current ? &g_current->time() : nullptr; }
}  // namespace

float Time::deltaTime() { return T() ? static_cast<float>(T()->delta_time) : 0.0f; }
float Time::unscaledDeltaTime() { return T() ? static_cast<float>(T()->unscaled_delta_time) : 0.0f; }
float Time::time() { return T() ? static_cast<float>(T()->in_fixed_step ? T()->fixed_time : T()->time) : 0.0f; }
float Time::unscaledTime() { return T() ? static_cast<float>(T()->unscaled_time) : 0.0f; }
float Time::fixedDeltaTime() { return T() ? static_cast<float>(T()->fixed_delta_time) : 0.02f; }
void Time::set_fixedDeltaTime(float dt) {
  if (T() && dt > 0) T()->fixed_delta_time = dt;
}
float Time::fixedTime() { return T() ? static_cast<float>(T()->fixed_time) : 0.0f; }
float Time::timeScale() { return T() ? static_cast<float>(T()->time_scale) : 1.0f; }
void Time::set_timeScale(float s) {
  if (T()) T()->time_scale = std::max(0.0f, s);
}
float Time::maximumDeltaTime() { return T() ? static_cast<float>(T()->maximum_delta_time) : 1.0f / 3.0f; }
void Time::set_maximumDeltaTime(float dt) {
  if (T() && dt > 0) T()->maximum_delta_time = dt;
}
int Time::targetFrameRate() { return T() ? T()->target_frame_rate : -1; }
void Time::set_targetFrameRate(int rate) {
  if (T()) T()->target_frame_rate = rate;
}
std::int64_t Time::frameCount() { return T() ? T()->frame_count : 0; }
float Time::realtimeSinceStartup() { return unscaledTime(); }

namespace {
std::mt19937& Rng() {
  static std::mt19937 fallback(5489u);
  return g_current ? g_current->random() : fallback;
}
}  // namespace

void Random::InitState(std::uint32_t seed) { Rng().seed(seed); }

int Random::Range(int min, int max_exclusive) {
  if (max_exclusive <= min) return min;
  return std::uniform_int_distribution<int>(min, max_exclusive - 1)(Rng());
}

float Random::Range(float min, float max_inclusive) {
  if (max_inclusive <= min) return min;
  float t = static_cast<float>(Rng()()) / static_cast<float>(std::mt19937::max());
  return min + (max_inclusive - min) * t;
}

float Random::value() { return Range(0.0f, 1.0f); }

void SceneManager::RegisterScene(std::string name, World::SceneBuilder builder) {
  if (g_current) g_current->RegisterScene(std::move(name), std::move(builder));
}

bool SceneManager::LoadScene(std::string_view name) { return g_current && g_current->LoadScene(name); }

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name) {
  return g_current ? g_current->LoadSceneAsync(name) : nullptr;
}

std::string SceneManager::activeSceneName() { return g_current ? g_current->active_scene_name() : std::string(); }

}  // namespace hestrel
