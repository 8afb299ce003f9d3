#pragma once

#include <memory>
#include <string>

#include "runtime/core/component.h"
#include "runtime/core/math.h"

namespace hestrel {

// Base of every drawn interface element. Headless it draws nothing, but it
// keeps its colour and the alpha its canvas would draw it with, and runs
// alpha cross-fades for real.
class Graphic : public Behaviour {
 public:
  std::string TypeName() const override { return "Graphic"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Color color = Color::white();
  bool raycastTarget = true;

  // The canvas alpha, apart from the colour's own alpha.
  float canvasAlpha() const { return canvas_alpha_; }
  void SetCanvasAlpha(float alpha) { canvas_alpha_ = alpha; }

  // Moves the canvas alpha to `alpha` over `duration` seconds, of unscaled
  // time when `ignoreTimeScale`; a duration of 0 or less sets it at once.
  void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);

  struct CrossFade {
    bool active = false;
    float from = 1, target = 1, duration = 0, elapsed = 0;
    bool ignoreTimeScale = false;
  };
  // The last cross-fade asked for (running or finished).
  const CrossFade& crossFade() const { return fade_; }

 protected:
  void Update() override;

 private:
  float canvas_alpha_ = 1;
  CrossFade fade_;
};

}  // namespace hestrel
