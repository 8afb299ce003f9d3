/*
 * Runs each layer's current state on a clock of its own. Update scales the frame time and hands it
 * to Advance, which moves the layer's time, sends the clip events passed on the way and then calls
 * the update behaviours. State changes go through Enter, which first calls Exit for the old state.
 * Events and behaviours run outside code that may destroy, disable or restart the animator, so the
 * callers check a Handle to it, and where needed its state, before going on.
 */
#include "runtime/media/animator.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/world.h"

namespace hestrel {

namespace {

// A clip pass shorter than this sends no events round again (a guard against
// a near-zero loop and a long frame).
constexpr int kMaxEventsPerUpdate = 1000;

}  // namespace

Animator::Animator() = default;

// Behaviours are owned one per animator, so they are cloned. The copied layers keep the defaults
// for current, time and entered: a copy has no state playing until it is enabled or told to Play.
Animator::Animator(const Animator& other)
    : Behaviour(other),
      speed(other.speed),
      floats_(other.floats_),
      ints_(other.ints_),
      bools_(other.bools_),
      triggers_(other.triggers_) {
  layers_.reserve(other.layers_.size());
  for (const Layer& l : other.layers_) {
    Layer copy;
    copy.states = l.states;
    for (const auto& [name, b] : l.behaviours) copy.behaviours.emplace(name, b->Clone());
    layers_.push_back(std::move(copy));
  }
}

int Animator::AddState(AnimatorState state, int layer) {
  if (layer < 0) layer = 0;
  // Layers below a new index are made too: layer 2 on an empty animator gives three layers, and
  // Update skips the two empty ones.
  if (static_cast<std::size_t>(layer) >= layers_.size()) layers_.resize(layer + 1);
  layers_[layer].states.push_back(std::move(state));
  // A layer's first state starts at once on an animator already running.
  if (isActiveAndEnabled() && layers_[layer].current < 0) Enter(layer, 0, 0);
  return layer;
}

// Behaviours are stored under the state's name, not its index, so they may be added before the
// state exists, and several may share one state. A negative layer is ignored here, while AddState
// takes it as 0.
void Animator::AddStateBehaviour(std::string_view state, std::unique_ptr<StateMachineBehaviour> behaviour, int layer) {
  if (!behaviour || layer < 0) return;
  if (static_cast<std::size_t>(layer) >= layers_.size()) layers_.resize(layer + 1);
  layers_[layer].behaviours.emplace(std::string(state), std::move(behaviour));
}

bool Animator::HasState(int layer, std::string_view state) const {
  if (layer < 0 || static_cast<std::size_t>(layer) >= layers_.size()) return false;
  for (const AnimatorState& s : layers_[layer].states)
    if (s.name == state) return true;
  return false;
}

const AnimatorState* Animator::Current(const Layer& layer) const {
  return layer.current >= 0 ? &layer.states[layer.current] : nullptr;
}

AnimatorStateInfo Animator::InfoOf(const Layer& layer) const {
  AnimatorStateInfo info;
  const AnimatorState* s = Current(layer);
  if (!s) return info;
  info.name = s->name;
  info.length = s->length;
  info.loop = s->loop;
  // A state without length is over as soon as it starts.
  info.normalizedTime = s->length > 0 ? static_cast<float>(layer.time / s->length) : 1.0f;
  return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  if (layer < 0 || static_cast<std::size_t>(layer) >= layers_.size()) return {};
  return InfoOf(layers_[layer]);
}

template <class Fn>
void Animator::ForBehaviours(int index, Fn&& fn) {
  Layer& layer = layers_[index];
  const AnimatorState* s = Current(layer);
  if (!s) return;
  // The info is taken once, so every behaviour in this round gets the same values even if an
  // earlier one changes the state.
  const AnimatorStateInfo info = InfoOf(layer);
  auto [first, last] = layer.behaviours.equal_range(s->name);
  std::vector<StateMachineBehaviour*> list;
  for (auto it = first; it != last; ++it) list.push_back(it->second.get());
  Handle<Animator> self(this);
  for (StateMachineBehaviour* b : list) {
    fn(*b, info);
    if (!self) return;  // a behaviour destroyed the animator
  }
}

void Animator::Exit(int index) {
  Layer& layer = layers_[index];
  if (!layer.entered) return;
  // Cleared before the callbacks, so a Play from within OnStateExit does not report the same exit
  // twice.
  layer.entered = false;
  ForBehaviours(index, [&](StateMachineBehaviour& b, const AnimatorStateInfo& info) { b.OnStateExit(*this, info, index); });
}

void Animator::Enter(int index, int state, float normalizedTime) {
  Handle<Animator> self(this);
  // Exit must run while current still names the old state, since ForBehaviours picks the
  // behaviours by it. The layer reference is taken only afterwards, as a callback may add layers
  // and move the array.
  Exit(index);
  if (!self) return;
  Layer& layer = layers_[index];
  layer.current = state;
  const float length = layer.states[state].length;
  // Normalised time is a share of the clip: 0.5 of a 2 second clip starts at 1 second. A state
  // without length starts at 0.
  layer.time = length > 0 ? static_cast<double>(normalizedTime) * length : 0.0;
  layer.fresh = true;
  layer.entered = true;
  ForBehaviours(index, [&](StateMachineBehaviour& b, const AnimatorStateInfo& info) { b.OnStateEnter(*this, info, index); });
}

// Playing the state that already runs restarts it, with an exit and an enter. If a layer has
// several states of one name, the first is taken.
void Animator::Play(std::string_view state, int layer, float normalizedTime) {
  bool found = false;
  Handle<Animator> self(this);
  for (int i = 0; i < layerCount(); ++i) {
    if (layer >= 0 && i != layer) continue;
    const auto& states = layers_[i].states;
    for (int s = 0; s < static_cast<int>(states.size()); ++s) {
      if (states[s].name != state) continue;
      found = true;
      Enter(i, s, normalizedTime);
      if (!self) return;
      break;
    }
  }
  if (!found) Log::Warning("Animator.GotoState: State could not be found: " + std::string(state));
}

void Animator::OnEnable() {
  // As on a device, an animator starts over in its default states each time
  // it is enabled.
  Handle<Animator> self(this);
  for (int i = 0; i < layerCount() && self; ++i) {
    // Dropping the flag first keeps the Exit inside Enter silent, so enabling sends enter calls
    // without an exit.
    layers_[i].entered = false;
    if (!layers_[i].states.empty()) Enter(i, 0, 0);
  }
}

void Animator::OnDisable() {
  // Disabling sends no OnStateExit; it only marks the layers as not entered, which makes Update
  // skip them.
  for (Layer& l : layers_) l.entered = false;
}

void Animator::Advance(int index, double dt) {
  Layer& layer = layers_[index];
  const int state = layer.current;
  const AnimatorState& s = layer.states[state];
  const double prev = layer.time;
  const double cur = prev + dt;
  const bool fresh = layer.fresh;
  // Time and fresh are stored before anything is sent: receivers read the new time, and a fresh
  // flag found set after a message means that Enter ran meanwhile.
  layer.time = cur;
  layer.fresh = false;

  // Each event whose time (in every pass, for a looping clip) lies in
  // (prev, cur], or [prev, cur] right after the state started.
  struct Due {
    double at;
    const AnimationEvent* event;
  };
  std::vector<Due> due;
  for (const AnimationEvent& e : s.events) {
    // In a clip played once, an event placed past the end is sent at the end: time 1.5 in a 1
    // second clip counts as 1.
    const double t = std::clamp(static_cast<double>(e.time), 0.0, static_cast<double>(s.length));
    if (!s.loop || s.length <= 0) {
      if ((fresh ? t >= prev : t > prev) && t <= cur) due.push_back({t, &e});
      continue;
    }
    // k is the first pass whose event is not before prev. With length 1, an event at 0.25, prev
    // 0.9 and cur 2.3, k is ceil(0.65) = 1, so the event is due at 1.25 and 2.25.
    double k = std::ceil((prev - t) / s.length);
    // Steps on when rounding left the time below prev, or when it equals prev and the previous
    // Advance has already covered it as its cur. A fresh state keeps an event exactly at its
    // start.
    if (t + k * s.length < prev || (!fresh && t + k * s.length == prev)) ++k;
    for (double at = t + k * s.length; at <= cur && due.size() < kMaxEventsPerUpdate; at += s.length)
      due.push_back({at, &e});
  }
  // Events were collected one by one over all their passes, so they need sorting by time; the
  // stable sort keeps events at equal times in the order listed in the state.
  std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.at < b.at; });

  Handle<Animator> self(this);
  GameObject* go = gameObject();
  for (const Due& d : due) {
    // Copies: a receiver may change the states (or destroy us).
    const std::string name = d.event->functionName;
    const std::string param = d.event->stringParameter;
    go->SendMessage(name, param, SendMessageOptions::DontRequireReceiver);
    // The rest of the events are dropped once the animator is gone or disabled, or the layer has
    // changed or restarted its state. The layer is looked up anew, as a receiver may have added
    // layers.
    if (!self || !isActiveAndEnabled() || layers_[index].current != state || layers_[index].fresh) return;
  }
  ForBehaviours(index, [&](StateMachineBehaviour& b, const AnimatorStateInfo& info) { b.OnStateUpdate(*this, info, index); });
}

void Animator::Update() {
  const double dt = static_cast<double>(Time::deltaTime()) * speed;
  Handle<Animator> self(this);
  for (int i = 0; i < layerCount(); ++i) {
    const Layer& layer = layers_[i];
    if (layer.current < 0 || !layer.entered) continue;
    // Both speeds multiply: 0.1 seconds at animator speed 2 and state speed 0.5 advance the clip
    // by 0.1.
    Advance(i, dt * layer.states[layer.current].speed);
    if (!self || !isActiveAndEnabled()) return;
  }
}

// A parameter that was never set reads as 0, or false for GetBool, and reading does not create it.
float Animator::GetFloat(std::string_view name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

int Animator::GetInteger(std::string_view name) const {
  auto it = ints_.find(name);
  return it == ints_.end() ? 0 : it->second;
}

bool Animator::GetBool(std::string_view name) const {
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

}  // namespace hestrel
