/*
 * Evaluates keyed float curves and colour gradients. Both hold their keys sorted by time, so
 * evaluation only has to find the neighbouring pair and blend it. Curve keys go in one at a time
 * through AddKey, while gradient keys are sorted in bulk by SetKeys and read through Sample,
 * separately for colour and alpha.
 */
#include "runtime/toolkit/curves.h"

#include <algorithm>
#include <cmath>

namespace hestrel {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
  for (const Keyframe& k : keys) AddKey(k);
}

int AnimationCurve::AddKey(const Keyframe& key) {
  // A NaN time would break the ordering the binary search relies on, and an infinite one would
  // give Evaluate an infinite key spacing.
  if (!std::isfinite(key.time)) return -1;
  auto at = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                             [](const Keyframe& k, float t) { return k.time < t; });
  if (at != keys_.end() && at->time == key.time) return -1;
  auto index = at - keys_.begin();  // before the insert, which may move the keys
  keys_.insert(at, key);
  return static_cast<int>(index);
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0;
  // NaN would pass both end checks below and make upper_bound return the end, which must not be
  // dereferenced.
  if (std::isnan(time)) return keys_.front().value;
  if (time <= keys_.front().time) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  auto right = std::upper_bound(keys_.begin(), keys_.end(), time,
                                [](float t, const Keyframe& k) { return t < k.time; });
  const Keyframe& b = *right;
  const Keyframe& a = *(right - 1);
  float dt = b.time - a.time;
  float s = (time - a.time) / dt;
  // A key with an infinite tangent is a step: hold the left value.
  if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;
  // Tangents are slopes per unit of time, so dt scales them to the 0..1 span. From value 0 to 10
  // with flat tangents, s = 0.25 gives h01 = 0.15625 and a result of 1.5625.
  float s2 = s * s, s3 = s2 * s;
  float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  // Equal times would divide by zero in the slope, so one key is left.
  if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
  float slope = (v1 - v0) / (t1 - t0);
  return AnimationCurve({Keyframe(t0, v0, 0, slope), Keyframe(t1, v1, slope, 0)});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
  if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
  return AnimationCurve({Keyframe(t0, v0), Keyframe(t1, v1)});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
  if (t0 == t1) return AnimationCurve({Keyframe(t0, value)});
  return AnimationCurve({Keyframe(t0, value), Keyframe(t1, value)});
}

void Gradient::SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
  auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
  // Stable, so keys that share a time keep the order they were passed in.
  std::stable_sort(colorKeys.begin(), colorKeys.end(), byTime);
  std::stable_sort(alphaKeys.begin(), alphaKeys.end(), byTime);
  color_keys_ = std::move(colorKeys);
  alpha_keys_ = std::move(alphaKeys);
}

namespace {

// The key pair around `t` and the blend between them.
template <class Key, class Get, class Mix>
auto Sample(const std::vector<Key>& keys, float t, Gradient::Mode mode, Get get, Mix mix) {
  if (t <= keys.front().time) return get(keys.front());
  if (t >= keys.back().time) return get(keys.back());
  std::size_t i = 1;
  while (keys[i].time < t) ++i;
  const Key& a = keys[i - 1];
  const Key& b = keys[i];
  if (mode == Gradient::Mode::Fixed) return get(b);  // held from the key before up to this one
  // Keys at 0.2 and 0.6 with t = 0.3 blend by 0.1 / 0.4 = 0.25.
  float span = b.time - a.time;
  return mix(get(a), get(b), span > 0 ? (t - a.time) / span : 1.0f);
}

}  // namespace

Color Gradient::Evaluate(float time) const {
  if (std::isnan(time)) time = 0;
  Color c = Color::white();
  if (!color_keys_.empty())
    c = Sample(color_keys_, time, mode, [](const GradientColorKey& k) { return k.color; },
               [](Color a, Color b, float s) { return Color::Lerp(a, b, s); });
  // Alpha comes from the alpha keys alone; whatever the colour keys carry is dropped.
  c.a = 1;
  if (!alpha_keys_.empty())
    c.a = Sample(alpha_keys_, time, mode, [](const GradientAlphaKey& k) { return k.alpha; },
                 [](float a, float b, float s) { return a + (b - a) * s; });
  return c;
}

}  // namespace hestrel
