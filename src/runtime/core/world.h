#pragma once

// The World owns every scene object and runs the frame pump: time, the
// lifecycle callbacks, routines, deferred destroys and scene switches. One
// world exists at a time (World::current()); tests make a fresh one each.
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/async_operation.h"
#include "runtime/core/callback_kind.h"
#include "runtime/core/object.h"
#include "runtime/core/routine.h"

namespace hestrel {

class Behaviour;
class Component;
class GameObject;
class Object;
class Transform;

inline constexpr int kDontDestroyOnLoadScene = 0;

// Time values as the frame pump sets them.
struct FrameTime {
  double time = 0;                  // scaled seconds since the first frame
  double unscaled_time = 0;
  double delta_time = 0;            // scaled seconds of this frame
  double unscaled_delta_time = 0;
  double time_scale = 1;
  double fixed_delta_time = 0.02;   // the fixed step
  double fixed_time = 0;            // scaled time of the last fixed step
  double maximum_delta_time = 1.0 / 3.0;  // a long frame counts at most this much
  std::int64_t frame_count = 0;     // 1 during the first frame
  int target_frame_rate = -1;       // -1: the pump's default pace
  bool in_fixed_step = false;
};

// Where frame hooks run: at the start of a frame, after the FixedUpdate
// callbacks of each fixed step (physics steps there, before routines waiting
// for the fixed update resume), after the Update callbacks, after the
// LateUpdate callbacks (the tween library runs in these three), and at the
// end of a frame.
enum class FramePhase { BeginFrame, FixedStep, Update, LateUpdate, EndFrame };

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world in charge, or null.
  static World* current();

  // --- frame pump ---
  // Runs one frame that took `unscaled_dt` seconds:
  //   begin hooks, scheduled scene switches, Start, fixed steps (FixedUpdate,
  //   fixed-step hooks, routines waiting for it), Update, invokes, routines, LateUpdate, OnGUI,
  //   end-of-frame routines, deferred destroys, end hooks.
  void Step(double unscaled_dt);
  bool in_frame() const { return in_frame_; }

  // Functions run at the beginning or end of every frame (input's per-frame
  // state, for instance). Returns an id for RemoveFrameHook.
  int AddFrameHook(FramePhase phase, std::function<void()> fn);
  void RemoveFrameHook(int id);

  FrameTime& time() { return time_; }
  const FrameTime& time() const { return time_; }

  // --- application ---
  void RequestQuit() { quit_requested_ = true; }
  bool quit_requested() const { return quit_requested_; }
  // OnApplicationQuit to every behaviour of the active objects, then every
  // object is destroyed. Runs once.
  void Shutdown();
  void SetPaused(bool paused);
  bool paused() const { return paused_; }

  // --- scenes ---
  int active_scene() const { return active_scene_; }
  const std::string& active_scene_name() const { return active_scene_name_; }
  using SceneBuilder = std::function<void()>;
  void RegisterScene(std::string name, SceneBuilder builder);
  bool HasScene(std::string_view name) const;
  // Destroys every object not kept across loads and builds the named scene.
  // At once between frames; inside a frame, at the beginning of the next.
  bool LoadScene(std::string_view name);
  // Loads over the next two frames; done (progress 1) once the scene is built.
  std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);

  // --- objects ---
  // Live objects in creation order.
  std::vector<GameObject*> objects() const;
  std::vector<GameObject*> root_objects() const;
  std::size_t object_count() const { return live_objects_; }
  // A number that moves on with every change that can move, show, hide or
  // reorder something in the scene: a transform's placement, parent or
  // sibling order; an object made, activated or destroyed; a component
  // added, enabled, woken or removed. Caches of what follows from placement
  // (the toolkit's hit boxes) keep the number they were built at and build
  // again once it has moved. No two worlds share a number.
  std::uint64_t placement_version() const { return placement_version_; }
  void TouchPlacement() { ++placement_version_; }

  std::mt19937& random() { return random_; }
  std::array<std::string, 32>& layer_names() { return layer_names_; }

  // --- used by GameObject, Behaviour and the routine awaiters ---
  GameObject* NewGameObject(std::string name);
  void Attach(GameObject* go, std::unique_ptr<Component> c);
  // Puts `t` in the object's plain transform's place, keeping parent and
  // children; with `keep_placement` it also takes the old local placement.
  void ReplaceTransform(GameObject* go, std::unique_ptr<Transform> t, bool keep_placement = true);
  void RefreshActive(GameObject* root);
  void ScheduleDestroy(Object* obj, double delay);
  void DestroyNow(Object* obj);
  void MarkDontDestroyOnLoad(GameObject* go);
  void SetEnabled(Behaviour* b, bool on);
  void DropFromPhase(Behaviour* b, CallbackKind kind);
  RoutineHandle StartRoutine(Behaviour* owner, Routine r, std::string name, detail::RoutineState* nested_parent);
  void StopRoutine(detail::RoutineState* s);
  void StopRoutines(Behaviour* owner, std::string_view name, bool all);
  void SuspendOn(detail::RoutineState* s, const Wait& w);
  void AddInvoke(Behaviour* owner, std::string name, double delay, std::function<void()> fn, double repeat);
  void CancelInvokes(const Behaviour* owner, std::string_view name, bool all);
  bool IsInvoking(const Behaviour* owner, std::string_view name) const;
  GameObject* Copy(const GameObject* original, Transform* parent, bool world_position_stays);

 private:
  struct Hook {
    int id;
    FramePhase phase;
    std::function<void()> fn;
  };
  struct PendingDestroy {
    std::shared_ptr<detail::ObjectSlot> slot;
    double due;
  };
  struct PendingLoad {
    std::string name;
    std::shared_ptr<AsyncOperation> op;  // null for a plain load
    int frames_left;
  };
  struct PendingInvoke {
    Handle<Behaviour> owner;
    std::string name;
    double due;
    double repeat;
    std::function<void()> fn;
  };
  enum class Pass { Fixed, Update, EndOfFrame };

  void ActivateComponents(GameObject* go);
  void DeactivateComponents(GameObject* go);
  void BecomeLive(Behaviour* b);
  void StopBeingLive(Behaviour* b);
  void AddToPhases(Behaviour* b);
  void RemoveFromPhases(Behaviour* b);
  void RemoveFromPhase(Behaviour* b, CallbackKind kind);
  // Awake (once), then live when enabled and its object active.
  void Wake(Behaviour* b);
  // Ends its routines, marks it destroyed and calls OnDestroy if it woke.
  void EndBehaviour(Behaviour* b);
  // `tell` for every awake, undestroyed behaviour of an active object, guarded
  // as `callback`.
  void TellAwakeBehaviours(const char* callback, const std::function<void(Behaviour*)>& tell);
  void DestroyComponentNow(Component* c);
  void DestroyTreeNow(GameObject* go);
  template <CallbackKind P>
  void RunPhase();
  void CompactPhases();
  void RunStarts();
  void RunHooks(FramePhase phase);
  void RunFixedSteps();
  void ResumeRoutines(Pass pass);
  bool ReadyFor(const detail::RoutineState& s, Pass pass) const;
  void StepRoutine(const std::shared_ptr<detail::RoutineState>& s);
  void FinishRoutine(detail::RoutineState* s, bool completed);
  void RunDestroys();
  void RunInvokes();
  void RunLoads();
  void SwitchScene(const std::string& name);
  void FreeGraveyard();

  FrameTime time_;
  bool in_frame_ = false;
  bool end_of_frame_reached_ = false;
  bool quit_requested_ = false;
  bool paused_ = false;
  bool shut_down_ = false;

  std::vector<std::unique_ptr<GameObject>> objects_;  // null where destroyed
  std::size_t live_objects_ = 0;
  std::vector<std::unique_ptr<Object>> graveyard_;
  std::vector<PendingDestroy> destroys_;

  std::vector<Behaviour*> phases_[kCallbackKinds];
  bool phases_dirty_ = false;
  std::vector<Handle<Behaviour>> starts_;

  std::vector<std::shared_ptr<detail::RoutineState>> routines_;
  std::vector<PendingInvoke> invokes_;

  std::vector<Hook> hooks_;
  int next_hook_id_ = 1;

  std::vector<std::pair<std::string, SceneBuilder>> scenes_;
  std::vector<PendingLoad> loads_;
  int active_scene_ = 1;
  int next_scene_id_ = 2;
  std::string active_scene_name_;

  std::mt19937 random_;
  std::array<std::string, 32> layer_names_;
  World* previous_;
  std::uint64_t placement_version_;
};

// Engine time of the current world.
struct Time {
  static float deltaTime();
  static float unscaledDeltaTime();
  static float time();
  static float unscaledTime();
  static float fixedDeltaTime();
  static void set_fixedDeltaTime(float dt);
  static float fixedTime();
  static float timeScale();
  static void set_timeScale(float s);  // negative values are taken as 0
  static float maximumDeltaTime();
  static void set_maximumDeltaTime(float dt);  // ignored unless positive
  static int targetFrameRate();              // -1: the pump's default pace
  static void set_targetFrameRate(int rate);
  static std::int64_t frameCount();
  static float realtimeSinceStartup();
};

// The one random source of the runtime; seeded per world.
struct Random {
  static void InitState(std::uint32_t seed);
  // Integer in [min, max) (min when the range is empty); float in [min, max].
  static int Range(int min, int max_exclusive);
  static float Range(float min, float max_inclusive);
  static float value();  // [0, 1]
};

// Scene registry and loading of the current world.
struct SceneManager {
  static void RegisterScene(std::string name, World::SceneBuilder builder);
  static bool LoadScene(std::string_view name);
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
  static std::string activeSceneName();
};


}  // namespace hestrel
