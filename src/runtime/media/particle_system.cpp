/*
 * Playback is a clock, time_, and a horizon, particles_until_, the time at which the last particle
 * dies. Play resets both, Update moves them on while there is something to play, and the alive
 * checks compare them.
 */
#include "runtime/media/particle_system.h"

#include <algorithm>

#include "runtime/core/game_object.h"
#include "runtime/core/world.h"

namespace hestrel {

void ParticleSystem::OnEnable() {
  if (playOnAwake) Play();
}

void ParticleSystem::Play() {
  playing_ = true;
  time_ = 0;
  particles_until_ = 0;
}

void ParticleSystem::Stop() {
  // Emission ends; particles already out live their lifetime.
  if (!playing_) return;
  particles_until_ = std::max(particles_until_, time_ + startLifetime);
  playing_ = false;
}

bool ParticleSystem::Emitting() const {
  return playing_ && time_ >= startDelay && (loop || time_ < startDelay + duration);
}

void ParticleSystem::Update() {
  if (Emitting()) particles_until_ = std::max(particles_until_, time_ + startLifetime);
  // After emission ends the clock runs on until it reaches the horizon, then stands still.
  if (playing_ || time_ < particles_until_) time_ += Time::deltaTime();
  // A long frame can step past the end of emission, so the horizon comes from that exact end, not
  // from time_: delay 0, duration 5 and lifetime 5 give 10 even if time_ is 5.3.
  if (playing_ && !loop && time_ >= startDelay + duration) {
    particles_until_ = std::max(particles_until_, startDelay + duration + startLifetime);
    playing_ = false;
  }
}

void ParticleSystem::Clear(bool withChildren) {
  auto clear = [](ParticleSystem* ps) {
    // Only the horizon drops; playing_ and time_ stay, so an emitter still emitting raises it
    // again in its next Update.
    ps->particles_until_ = 0;
    ++ps->clear_count_;
  };
  if (!withChildren || !gameObject()) {
    clear(this);
    return;
  }
  for (auto* ps : gameObject()->GetComponentsInChildren<ParticleSystem>(true)) clear(ps);
}

bool ParticleSystem::SelfAlive() const {
  // Waiting out the start delay counts as alive, as it does on a device.
  return (playing_ && (loop || time_ < startDelay + duration)) || time_ < particles_until_;
}

bool ParticleSystem::IsAlive(bool withChildren) const {
  if (!withChildren || !gameObject()) return SelfAlive();
  for (auto* ps : gameObject()->GetComponentsInChildren<ParticleSystem>(true))
    if (ps->SelfAlive()) return true;
  return false;
}

}  // namespace hestrel
