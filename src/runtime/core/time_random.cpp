/*
 * Forwards static calls to the current world, which is looked up again on each call. Without a
 * world the time getters return constants and the time setters do nothing, while random numbers
 * come from a fallback generator that keeps its state for the life of the process.
 */
#include <algorithm>
#include <random>

#include "runtime/core/world.h"

// The engine statics Time and Random: the current world's frame time and
// random source, or their defaults while no world runs.

namespace hestrel {

namespace {
FrameTime* CurrentFrameTime() {
  World* w = World::current();
  return w ? &w->time() : nullptr;
}
}  // namespace

float Time::deltaTime() {
  const FrameTime* t = CurrentFrameTime();
  // RunFixedSteps swaps delta_time for the step length, so this needs no in_fixed_step test of its
  // own.
  return t ? static_cast<float>(t->delta_time) : 0.0f;
}
float Time::unscaledDeltaTime() {
  const FrameTime* t = CurrentFrameTime();
  return t ? static_cast<float>(t->unscaled_delta_time) : 0.0f;
}
float Time::time() {
  const FrameTime* t = CurrentFrameTime();
  // Inside a fixed step the step's clock is reported: with frame time 1.05 and fixed time 1.02,
  // FixedUpdate reads 1.02.
  return t ? static_cast<float>(t->in_fixed_step ? t->fixed_time : t->time) : 0.0f;
}
float Time::unscaledTime() {
  const FrameTime* t = CurrentFrameTime();
  return t ? static_cast<float>(t->unscaled_time) : 0.0f;
}
float Time::fixedDeltaTime() {
  const FrameTime* t = CurrentFrameTime();
  return t ? static_cast<float>(t->fixed_delta_time) : 0.02f;
}
void Time::set_fixedDeltaTime(float dt) {
  // Zero, negative and NaN values fail dt > 0 and leave the step unchanged.
  if (FrameTime* t = CurrentFrameTime(); t && dt > 0) t->fixed_delta_time = dt;
}
float Time::fixedTime() {
  const FrameTime* t = CurrentFrameTime();
  return t ? static_cast<float>(t->fixed_time) : 0.0f;
}
float Time::timeScale() {
  const FrameTime* t = CurrentFrameTime();
  return t ? static_cast<float>(t->time_scale) : 1.0f;
}
void Time::set_timeScale(float s) {
  // A negative scale becomes 0, which halts game time instead of running it backwards.
  if (FrameTime* t = CurrentFrameTime()) t->time_scale = std::max(0.0f, s);
}
float Time::maximumDeltaTime() {
  const FrameTime* t = CurrentFrameTime();
  return t ? static_cast<float>(t->maximum_delta_time) : 1.0f / 3.0f;
}
void Time::set_maximumDeltaTime(float dt) {
  if (FrameTime* t = CurrentFrameTime(); t && dt > 0) t->maximum_delta_time = dt;
}
int Time::targetFrameRate() {
  const FrameTime* t = CurrentFrameTime();
  return t ? t->target_frame_rate : -1;
}
void Time::set_targetFrameRate(int rate) {
  if (FrameTime* t = CurrentFrameTime()) t->target_frame_rate = rate;
}
std::int64_t Time::frameCount() {
  const FrameTime* t = CurrentFrameTime();
  return t ? t->frame_count : 0;
}
float Time::realtimeSinceStartup() { return unscaledTime(); }

namespace {
std::mt19937& Rng() {
  static std::mt19937 fallback(5489u);
  World* w = World::current();
  return w ? w->random() : fallback;
}
}  // namespace

void Random::InitState(std::uint32_t seed) { Rng().seed(seed); }

int Random::Range(int min, int max_exclusive) {
  // An empty or reversed range gives min without drawing, so the generator's sequence does not
  // advance.
  if (max_exclusive <= min) return min;
  // The distribution's upper bound is inclusive, hence the minus one: Range(0, 3) gives 0, 1 or 2.
  return std::uniform_int_distribution<int>(min, max_exclusive - 1)(Rng());
}

float Random::Range(float min, float max_inclusive) {
  if (max_inclusive <= min) return min;
  // The largest draws round to the same float as the divisor, so t can be exactly 1.
  float t = static_cast<float>(Rng()()) / static_cast<float>(std::mt19937::max());
  return min + (max_inclusive - min) * t;
}

float Random::value() { return Range(0.0f, 1.0f); }

}  // namespace hestrel
