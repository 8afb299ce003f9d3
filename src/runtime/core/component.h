#pragma once

// Components live on a GameObject, which owns them. Behaviours add `enabled`,
// the lifecycle callbacks, routines and named messages.
//
// Lifecycle of a behaviour, all on the main thread:
//   Awake        once, synchronously, when its object is first active in the
//                hierarchy (at AddComponent when it already is)
//   OnEnable     each time it becomes enabled and active
//   Start        once, at the beginning of the next frame, before its first
//                FixedUpdate / Update / LateUpdate
//   FixedUpdate  at each fixed step;  Update, LateUpdate, OnGUI once a frame
//   OnApplicationPause(bool), OnApplicationQuit
//   OnDisable    each time it stops being enabled and active
//   OnDestroy    once, when destroyed, if Awake ran
// An exception thrown by a callback is logged and the frame goes on.

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/core/callback_kind.h"
#include "runtime/core/object.h"
#include "runtime/core/routine.h"

namespace hestrel {

class GameObject;
class Transform;
class World;
class CloneMap;

class Component : public Object {
 public:
  ~Component() override;

  GameObject* gameObject() const { return game_object_; }
  Transform* transform() const;

  // The unqualified class name ("Transform", "Mover"); used to look a
  // component up by type name.
  virtual std::string TypeName() const;
  // TypeName(), worked out once per component (GetComponent by name reads it).
  const std::string& CachedTypeName() const;

  // Copy for Instantiate: a new component with this one's settings, not yet
  // attached. Types that cannot be copied return null and are left out of
  // the copy (with an error in the log).
  virtual std::unique_ptr<Component> Clone() const { return nullptr; }
  // After a whole tree has been copied: point references into the original
  // tree at their copies (see CloneMap::Map).
  virtual void RemapReferences(const CloneMap&) {}

  template <class T>
  T* GetComponent() const;

 protected:
  Component() = default;
  // Copies settings only: the copy belongs to no object yet.
  Component(const Component& other) : Object(other) {}

 private:
  friend class GameObject;
  friend class World;
  GameObject* game_object_ = nullptr;
  mutable std::string type_name_;  // see CachedTypeName; never copied
};

// Copies a component through its copy constructor, for Clone() overrides:
//   std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
template <class T>
std::unique_ptr<Component> CloneOf(const T& c) {
  return std::make_unique<T>(c);
}

class Behaviour : public Component {
 public:
  ~Behaviour() override;

  bool enabled() const { return enabled_; }
  void set_enabled(bool on);
  // Enabled, awake and its object active in the hierarchy.
  bool isActiveAndEnabled() const { return live_; }

  // Runs the first step of `routine` now; the rest on later frames. Fails
  // (error logged, empty handle) when the object is inactive.
  RoutineHandle StartRoutine(Routine routine, std::string name = {});
  void StopRoutine(const RoutineHandle& routine);
  // Stops every routine of this behaviour started with `name`.
  void StopRoutine(std::string_view name);
  void StopAllRoutines();

  // Calls `fn` after `delay` seconds of game time, then every `repeat`
  // seconds when `repeat` > 0, while this behaviour lives (disabled or
  // inactive included), until cancelled by name.
  void Invoke(std::string name, float delay, std::function<void()> fn, float repeat = 0);
  void CancelInvoke(std::string_view name);
  void CancelInvoke();  // all of this behaviour's
  bool IsInvoking(std::string_view name) const;

  // Named messages (GameObject::SendMessage / BroadcastMessage) reach
  // handlers registered here, or an override of ReceiveMessage.
  using MessageHandler = std::function<void(const std::any&)>;
  void OnMessage(std::string name, MessageHandler handler);
  // True when this behaviour handled the message.
  virtual bool ReceiveMessage(std::string_view name, const std::any& arg);

 protected:
  Behaviour() = default;
  Behaviour(const Behaviour& other) : Component(other), enabled_(other.enabled_) {}

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The base versions take the behaviour off that callback's list, so types
  // that don't override a callback cost nothing per frame. An override may
  // call the base version: it stays on the list.
  virtual void Update();
  virtual void LateUpdate();
  virtual void FixedUpdate();
  virtual void OnGUI();
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 private:
  friend class World;
  friend class GameObject;

  using Callback = void (Behaviour::*)();
  // Called by a base callback: leaves the `kind` list unless this
  // behaviour's type overrides `callback` (and the base was reached from it).
  void LeaveToBase(CallbackKind kind, Callback callback);

  bool enabled_ = true;
  bool awake_ = false;
  bool live_ = false;     // enabled, awake and active in the hierarchy
  bool started_ = false;
  bool start_queued_ = false;
  bool destroyed_ = false;
  int routine_count_ = 0;      // routines of this behaviour not yet finished
  // Callbacks not yet seen to be left to the base, a bit per kind.
  unsigned char wants_ = (1u << kCallbackKinds) - 1;
  int phase_index_[kCallbackKinds] = {-1, -1, -1, -1};
  std::unique_ptr<std::unordered_map<std::string, MessageHandler>> handlers_;
};

}  // namespace hestrel
