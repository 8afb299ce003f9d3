/*
 * Plays a chain of offsets around a transform's starting value. Shake and Punch compute the whole
 * chain when the tween is created, Startup reads the base value, and Render adds the interpolated
 * offset to it. The chain begins and ends with zero, which is what brings the value back to its
 * base.
 */
#include "runtime/tween/shake_tween.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/transform.h"
#include "runtime/core/world.h"
#include "runtime/tween/tweens.h"

namespace hestrel {
namespace {

// Counts the segments of the chain: vibrato 10 over 0.5 seconds gives 5. The minimum of 2 leaves
// room for one non-zero offset between the two zeros.
int Steps(int vibrato, float duration) {
  return std::max(2, static_cast<int>(static_cast<float>(vibrato) * duration));
}

Vector3 RandomDirection() {
  Vector3 v(Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f));
  // A vector too short to normalize reliably is replaced by the x axis.
  return v.sqrMagnitude() > 1e-6f ? v.normalized() : Vector3(1, 0, 0);
}

// A direction within `degrees` of `axis`: the axis turned about a random
// perpendicular by a random angle up to that.
Vector3 Near(const Vector3& axis, float degrees) {
  Vector3 side = Vector3::Cross(axis, RandomDirection());
  // The random direction was almost parallel to the axis, so there is no perpendicular to turn
  // about.
  if (side.sqrMagnitude() < 1e-6f) return axis;
  const float angle = Random::Range(-degrees, degrees);
  return (Quaternion::AngleAxis(angle, side.normalized()) * axis).normalized();
}

}  // namespace

ShakeTween::ShakeTween(Transform* t, ShakeChannel channel, float duration, std::vector<Vector3> offsets, bool snapping)
    : Tween(duration), transform_(t), channel_(channel), offsets_(std::move(offsets)), snapping_(snapping) {
  SetTarget(t);
  SetEase(Ease::Linear);  // the chain itself is the shape
}

std::shared_ptr<ShakeTween> ShakeTween::Shake(Transform* t, ShakeChannel channel, float duration, Vector3 strength,
                                              int vibrato, float randomness, bool snapping, bool fade_out) {
  const int n = Steps(vibrato, duration);
  randomness = std::clamp(randomness, 0.0f, 180.0f);
  std::vector<Vector3> offsets{Vector3()};
  Vector3 dir = RandomDirection();
  for (int i = 1; i < n; ++i) {
    // Aims back across the start from the previous offset; a randomness of 0 keeps the whole shake
    // on one line.
    if (i > 1) dir = Near(-dir, randomness);
    // With 5 segments the offsets shrink to 0.8, 0.6, 0.4 and 0.2 of the strength.
    const float decay = fade_out ? static_cast<float>(n - i) / static_cast<float>(n) : 1.0f;
    // The strength is applied per axis to the stored offset only, so dir stays a unit vector for
    // the next turn and an axis of zero strength stays still.
    offsets.push_back(Vector3::Scale(dir, strength) * decay);
  }
  offsets.push_back(Vector3());
  std::shared_ptr<ShakeTween> tw(new ShakeTween(t, channel, duration, std::move(offsets), snapping));
  Tweens::Add(tw);
  return tw;
}

std::shared_ptr<ShakeTween> ShakeTween::Punch(Transform* t, ShakeChannel channel, Vector3 punch, float duration,
                                              int vibrato, float elasticity) {
  const int n = Steps(vibrato, duration);
  elasticity = std::clamp(elasticity, 0.0f, 1.0f);
  std::vector<Vector3> offsets{Vector3()};
  for (int i = 1; i < n; ++i) {
    const float decay = static_cast<float>(n - i) / static_cast<float>(n);
    // Odd steps go along the punch, even ones against it. With 5 segments and an elasticity of 0.5
    // the factors are 0.8, -0.3, 0.4 and -0.1; an elasticity of 0 never crosses to the other side.
    offsets.push_back(punch * (i % 2 == 1 ? decay : -decay * elasticity));
  }
  offsets.push_back(Vector3());
  std::shared_ptr<ShakeTween> tw(new ShakeTween(t, channel, duration, std::move(offsets), false));
  Tweens::Add(tw);
  return tw;
}

void ShakeTween::Startup() {
  // Read at the start rather than at creation, so the motion is around the value the transform has
  // by then.
  switch (channel_) {
    case ShakeChannel::Position: base_ = transform_->localPosition(); break;
    case ShakeChannel::Rotation: base_ = transform_->localEulerAngles(); break;
    case ShakeChannel::Scale: base_ = transform_->localScale(); break;
  }
}

void ShakeTween::Render(float eased, int) {
  const float at = std::clamp(eased, 0.0f, 1.0f) * static_cast<float>(offsets_.size() - 1);
  // At full progress `at` is the last index; stopping one segment earlier keeps i + 1 in range and
  // still yields the final offset.
  const std::size_t i = std::min(static_cast<std::size_t>(at), offsets_.size() - 2);
  Vector3 off = Vector3::LerpUnclamped(offsets_[i], offsets_[i + 1], at - static_cast<float>(i));
  // Rounds the offset, not the sum: a base of 0.3 with an offset of 1.6 gives 2.3.
  if (snapping_) off = Vector3(std::round(off.x), std::round(off.y), std::round(off.z));
  // Set from the base each time, so errors don't build up, but other changes to the same channel
  // are overwritten.
  const Vector3 v = base_ + off;
  switch (channel_) {
    case ShakeChannel::Position: transform_->set_localPosition(v); break;
    case ShakeChannel::Rotation: transform_->set_localEulerAngles(v); break;
    case ShakeChannel::Scale: transform_->set_localScale(v); break;
  }
}

}  // namespace hestrel
