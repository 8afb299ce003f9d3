#pragma once

#include <vector>

#include "runtime/core/math.h"

namespace hestrel {

struct Keyframe {
  float time = 0, value = 0;
  float inTangent = 0, outTangent = 0;
  constexpr Keyframe() = default;
  constexpr Keyframe(float t, float v, float in = 0, float out = 0) : time(t), value(v), inTangent(in), outTangent(out) {}
};

// A curve through keys, cubic Hermite between neighbours (the left key's out
// tangent, the right key's in tangent); before the first key it keeps the
// first value, after the last the last. No keys evaluate to 0.
class AnimationCurve {
 public:
  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keys);

  // Kept sorted by time; a key at a time already taken is refused (-1).
  int AddKey(const Keyframe& key);
  int AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }
  const std::vector<Keyframe>& keys() const { return keys_; }
  int length() const { return static_cast<int>(keys_.size()); }

  float Evaluate(float time) const;

  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  // Flat ends: 3s^2 - 2s^3 between the keys.
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
  static AnimationCurve Constant(float t0, float t1, float value);

 private:
  std::vector<Keyframe> keys_;
};

struct GradientColorKey {
  Color color;
  float time = 0;
};
struct GradientAlphaKey {
  float alpha = 1;
  float time = 0;
};

// Colour over 0..1 from colour keys and alpha keys, blended linearly between
// neighbours (or held from each key with Fixed), clamped at the ends. With
// no keys it is white, opaque.
class Gradient {
 public:
  enum class Mode { Blend, Fixed };
  Mode mode = Mode::Blend;

  void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
  const std::vector<GradientColorKey>& colorKeys() const { return color_keys_; }
  const std::vector<GradientAlphaKey>& alphaKeys() const { return alpha_keys_; }
  Color Evaluate(float time) const;

 private:
  std::vector<GradientColorKey> color_keys_;
  std::vector<GradientAlphaKey> alpha_keys_;
};

}  // namespace hestrel
