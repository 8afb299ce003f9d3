#pragma once

// The ease curves of the tween library, by the numbers scripts use:
// 0 unset, 1 linear, then in / out / in-out of sine (2-4), quad (5-7),
// cubic (8-10), quart (11-13), quint (14-16), expo (17-19), circ (20-22),
// elastic (23-25), back (26-28) and bounce (29-31), and the flash curves
// 32-35 (flash, in, out, in-out).

namespace hestrel {

enum class Ease : int {
  Unset = 0,
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
  Flash, InFlash, OutFlash, InOutFlash,
};
inline constexpr int kEaseCount = 36;

// Shape parameters: the overshoot of the back curves, the amplitude and
// period (a fraction of the tween) of the elastic ones. The flash curves take
// the overshoot, rounded, as the number of flashes (at least one).
struct EaseShape {
  float overshoot = 1.70158f;
  float amplitude = 1.0f;
  float period = 0.3f;
};

// The eased progress at `t` in [0, 1]: 0 at 0 and 1 at 1 for every curve;
// elastic and back leave [0, 1] in between. An unknown number, and Unset,
// evaluate as linear.
float EaseValue(Ease ease, float t, const EaseShape& shape = {});

// True for the numbers 0-35.
bool IsEase(int code);

}  // namespace hestrel
