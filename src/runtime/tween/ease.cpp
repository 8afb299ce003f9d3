/*
 * Turns a tween's linear progress into eased progress. EaseValue clamps its input and picks the
 * formula by curve; short formulas stand in the switch, while elastic, bounce and flash go through
 * helpers. Each "out" curve is its "in" curve mirrored in time and value, 1 - in(1 - t), and InOut
 * joins such a pair at the middle. Nothing here keeps state, so a result depends on the arguments
 * alone.
 */
#include "runtime/tween/ease.h"

#include <algorithm>
#include <cmath>

namespace hestrel {
namespace {

constexpr float kPi = 3.14159265358979323846f;

// Four parabolas of equal steepness, each lifted so that neighbours meet at 1. Since n is d
// squared, the first reaches 1 at t = 1 / d; the last ends at 0.015625 + 0.984375 = 1.
float OutBounce(float t) {
  constexpr float n = 7.5625f;
  constexpr float d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// The elastic "in" curve: a sine of the given period whose amplitude grows
// exponentially toward the end.
float InElastic(float t, const EaseShape& s) {
  if (t <= 0 || t >= 1) return t <= 0 ? 0.0f : 1.0f;
  // An amplitude below 1 would put 1 / a outside the domain of asin and turn the result into NaN.
  const float a = std::max(s.amplitude, 1.0f);
  const float p = s.period > 0 ? s.period : 0.3f;
  // Shifts the sine so that it equals -1 / a at t = 1, which lands the curve on 1 whatever the
  // amplitude.
  const float shift = p / (2 * kPi) * std::asin(1 / a);
  return -(a * std::pow(2.0f, 10 * (t - 1)) * std::sin((t - 1 - shift) * (2 * kPi) / p));
}

// Flashes: the progress swings 2n - 1 half-waves between 0 and 1, ending at
// 1. "In" grows the swings toward the end, "out" damps them from the start.
float Waves(float t, int flashes) { return (1 - std::cos(kPi * static_cast<float>(2 * flashes - 1) * t)) / 2; }
// The default overshoot of 1.70158 rounds to 2 flashes, so Waves makes 3 half-waves: 1 at t = 1/3,
// 0 at 2/3 and 1 at the end. An even count would end at 0.
int Flashes(const EaseShape& s) { return std::max(1, static_cast<int>(std::lround(s.overshoot))); }
float InFlash(float t, int n) { return t * Waves(t, n); }
float OutFlash(float t, int n) { return 1 - (1 - t) * (1 - Waves(t, n)); }

template <class In, class Out>
float InOut(float t, In in, Out out) {
  // Each half runs its curve at double speed and half height: t = 0.75 gives 0.5 + out(0.5) / 2.
  return t < 0.5f ? in(2 * t) / 2 : 0.5f + out(2 * t - 1) / 2;
}

}  // namespace

bool IsEase(int code) { return code >= 0 && code < kEaseCount; }

float EaseValue(Ease ease, float t, const EaseShape& s) {
  // Also keeps the square roots of the circ curves real, since 1 - t * t is negative past 1.
  t = std::clamp(t, 0.0f, 1.0f);
  const float bo = s.overshoot;
  switch (ease) {
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1 - std::pow(1 - t, 3.0f);
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: return 1 - std::pow(1 - t, 4.0f);
    case Ease::InOutQuart: return t < 0.5f ? 8 * std::pow(t, 4.0f) : 1 - std::pow(-2 * t + 2, 4.0f) / 2;
    case Ease::InQuint: return std::pow(t, 5.0f);
    case Ease::OutQuint: return 1 - std::pow(1 - t, 5.0f);
    case Ease::InOutQuint: return t < 0.5f ? 16 * std::pow(t, 5.0f) : 1 - std::pow(-2 * t + 2, 5.0f) / 2;
    // The power is still 2^-10 at t = 0, so the exact 0 is returned apart.
    case Ease::InExpo: return t <= 0 ? 0.0f : std::pow(2.0f, 10 * t - 10);
    case Ease::OutExpo: return t >= 1 ? 1.0f : 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo:
      if (t <= 0 || t >= 1) return t;
      return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
    case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - std::pow(-2 * t + 2, 2.0f)) + 1) / 2;
    case Ease::InElastic: return InElastic(t, s);
    case Ease::OutElastic: return 1 - InElastic(1 - t, s);
    case Ease::InOutElastic:
      return InOut(t, [&](float x) { return InElastic(x, s); }, [&](float x) { return 1 - InElastic(1 - x, s); });
    // Negative until t = bo / (bo + 1), about 0.63 with the default overshoot; an overshoot of 0
    // leaves a plain cubic.
    case Ease::InBack: return t * t * ((bo + 1) * t - bo);
    case Ease::OutBack: {
      const float u = t - 1;
      return u * u * ((bo + 1) * u + bo) + 1;
    }
    case Ease::InOutBack: {
      // Each half is drawn at half height, so the overshoot is enlarged to make up for it: the
      // default still dips about 0.1 below 0.
      const float c = bo * 1.525f;
      return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c + 1) * 2 * t - c)) / 2
                      : (std::pow(2 * t - 2, 2.0f) * ((c + 1) * (t * 2 - 2) + c) + 2) / 2;
    }
    case Ease::InBounce: return 1 - OutBounce(1 - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return InOut(t, [](float x) { return 1 - OutBounce(1 - x); }, OutBounce);
    case Ease::Flash: return Waves(t, Flashes(s));
    case Ease::InFlash: return InFlash(t, Flashes(s));
    case Ease::OutFlash: return OutFlash(t, Flashes(s));
    case Ease::InOutFlash: {
      const int n = Flashes(s);
      return InOut(t, [n](float x) { return InFlash(x, n); }, [n](float x) { return OutFlash(x, n); });
    }
    case Ease::Unset:
    case Ease::Linear:
      break;
  }
  return t;
}

}  // namespace hestrel
