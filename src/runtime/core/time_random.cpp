#include <algorithm>
#include <random>

#include "runtime/core/world.h"

// The engine statics Time and Random: the current world's frame time and
// random source, or their defaults while no world runs.

namespace hestrel {

namespace {
FrameTime* T() {
  World* w = World::current();
  return w ? &w->time() : nullptr;
}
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
  World* w = World::current();
  return w ? w->random() : fallback;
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

}  // namespace hestrel
