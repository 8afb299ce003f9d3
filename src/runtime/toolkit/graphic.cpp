#include "runtime/toolkit/graphic.h"

#include <algorithm>

#include "runtime/core/world.h"

namespace hestrel {

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
  fade_ = CrossFade{true, canvas_alpha_, alpha, duration, 0, ignoreTimeScale};
  if (duration <= 0) {
    canvas_alpha_ = alpha;
    fade_.active = false;
  }
}

void Graphic::Update() {
  if (!fade_.active) return;
  fade_.elapsed += fade_.ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime();
  float t = std::clamp(fade_.elapsed / fade_.duration, 0.0f, 1.0f);
  canvas_alpha_ = fade_.from + (fade_.target - fade_.from) * t;
  if (t >= 1) fade_.active = false;
}

}  // namespace hestrel
