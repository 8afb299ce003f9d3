#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/component.h"

namespace hestrel {

class Animator;

// A call that a clip makes at a point of its time line: the named message
// (GameObject::SendMessage, no receiver required) with the string parameter
// to the animator's object.
struct AnimationEvent {
  float time = 0;  // seconds into the clip
  std::string functionName;
  std::string stringParameter;
};

// What GetCurrentAnimatorStateInfo reports of a layer's state. The
// normalised time counts whole clips played: 1 at the end of the first pass,
// and it goes on rising after the end of a clip that does not loop.
struct AnimatorStateInfo {
  std::string name;
  float length = 0;  // seconds
  float normalizedTime = 0;
  bool loop = false;
  bool IsName(std::string_view n) const { return name == n; }
};

// Code attached to a state: called when the state is entered, on each update
// while it plays, and when it is left.
class StateMachineBehaviour {
 public:
  virtual ~StateMachineBehaviour() = default;
  // Every animator (and every copy of one) runs its own instance.
  virtual std::unique_ptr<StateMachineBehaviour> Clone() const = 0;
  virtual void OnStateEnter(Animator&, const AnimatorStateInfo&, int /*layer*/) {}
  virtual void OnStateUpdate(Animator&, const AnimatorStateInfo&, int /*layer*/) {}
  virtual void OnStateExit(Animator&, const AnimatorStateInfo&, int /*layer*/) {}
};

// One state of a layer: a clip of `length` seconds, played once or round and
// round, with the events placed in it.
struct AnimatorState {
  std::string name;
  float length = 1;
  bool loop = false;
  float speed = 1;
  std::vector<AnimationEvent> events;
};

// Plays an object's animation state machine headless: each layer stands in
// one state (its first, the default, when the animator is enabled) and runs
// that state's clip on the frame's game time times `speed`; the events of
// the clip are sent to the object as their time passes (each pass of a
// looping clip sends them again), and state behaviours hear enter, update
// and exit. Parameters are kept for whoever reads them; nothing moves from
// state to state by itself (no transitions): states change by Play.
class Animator : public Behaviour {
 public:
  Animator();
  Animator(const Animator& other);
  std::string TypeName() const override { return "Animator"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  // ---- the state machine ---------------------------------------------------
  // Adds a state to a layer (made when missing); the first state of a layer
  // is its default state. Returns the layer's index.
  int AddState(AnimatorState state, int layer = 0);
  void AddStateBehaviour(std::string_view state, std::unique_ptr<StateMachineBehaviour> behaviour, int layer = 0);
  int layerCount() const { return static_cast<int>(layers_.size()); }
  bool HasState(int layer, std::string_view state) const;

  // Starts the state at `normalizedTime` on `layer`, or on every layer that
  // has it when layer is -1. An unknown state logs a warning and changes
  // nothing.
  void Play(std::string_view state, int layer = -1, float normalizedTime = 0);
  // The layer's current state; an empty info for a layer without states.
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;

  // ---- parameters ----------------------------------------------------------
  void SetFloat(std::string_view name, float value) { floats_[std::string(name)] = value; }
  float GetFloat(std::string_view name) const;
  void SetInteger(std::string_view name, int value) { ints_[std::string(name)] = value; }
  int GetInteger(std::string_view name) const;
  void SetBool(std::string_view name, bool value) { bools_[std::string(name)] = value; }
  bool GetBool(std::string_view name) const;
  void SetTrigger(std::string_view name) { ++triggers_[std::string(name)]; }
  void ResetTrigger(std::string_view name) { triggers_.erase(std::string(name)); }
  // How often the trigger was set since it was last reset.
  int TriggerCount(std::string_view name) const {
    auto it = triggers_.find(std::string(name));
    return it == triggers_.end() ? 0 : it->second;
  }

  float speed = 1;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  struct Layer {
    std::vector<AnimatorState> states;
    std::multimap<std::string, std::unique_ptr<StateMachineBehaviour>, std::less<>> behaviours;
    int current = -1;
    double time = 0;        // seconds played of the current state
    bool entered = false;   // enter was called, exit not yet
    bool fresh = false;     // events at the start time are still due
  };
  const AnimatorState* Current(const Layer& layer) const;
  AnimatorStateInfo InfoOf(const Layer& layer) const;
  void Enter(int index, int state, float normalizedTime);
  void Exit(int index);
  void Advance(int index, double dt);
  template <class Fn>
  void ForBehaviours(int index, Fn&& fn);

  std::vector<Layer> layers_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, int, std::less<>> ints_;
  std::map<std::string, bool, std::less<>> bools_;
  std::map<std::string, int, std::less<>> triggers_;
};

}  // namespace hestrel
