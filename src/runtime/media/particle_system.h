#pragma once

#include <memory>
#include <string>

#include "runtime/core/component.h"

namespace hestrel {

// A particle emitter, headless: no particles are drawn or counted one by one.
// It keeps its settings and its playback time on the frame's game time: after
// `startDelay` it emits for `duration` seconds (for ever when `loop`), and the
// last particles live `startLifetime` seconds longer. With `playOnAwake` it
// starts each time it is enabled; time runs only while its object is active.
class ParticleSystem : public Behaviour {
 public:
  std::string TypeName() const override { return "ParticleSystem"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  void Play();
  void Stop();
  // Removes the live particles; an emitter still in its emitting time goes
  // on emitting.
  void Clear(bool withChildren = true);
  // Emitting or holding particles; with children, any emitter of the object's
  // tree (inactive ones included).
  bool IsAlive(bool withChildren = true) const;

  bool isPlaying() const { return playing_; }
  // Neither emitting nor holding particles (this emitter alone).
  bool isStopped() const { return !playing_ && !(time_ < particles_until_); }
  float time() const { return time_; }
  int clearCount() const { return clear_count_; }

  float startDelay = 0;
  float duration = 5;
  float startLifetime = 5;
  bool loop = false;
  bool playOnAwake = true;

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  bool SelfAlive() const;
  bool Emitting() const;

  bool playing_ = false;
  float time_ = 0;
  float particles_until_ = 0;  // playback time at which the last particle dies
  int clear_count_ = 0;
};

}  // namespace hestrel
