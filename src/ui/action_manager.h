#pragma once

// One-line tweens and switches for screens, called by scripts: moves,
// scales, fades and turns with a completion function, pausing an object's
// tweens, the fade-in of an interface branch under the main object, colour
// and button switches, the battery level and a vibration. No state of its
// own; its tweens take the duration as given and the library's default ease.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "runtime/core/math.h"

namespace hestrel {

class Image;
class Transform;

class ActionManager {
 public:
  using Done = std::function<void()>;

  // The shared instance scripts use; they may replace it.
  static std::shared_ptr<ActionManager> inst;

  // Calls `done` first, then fades the branch at `path` under the main
  // object in: every graphic's canvas alpha to 0 at once, then to 1.5 over
  // the duration on unscaled time; every animator's object is deactivated.
  // A path that names nothing fails after `done` ran.
  void UIFadeOut(const std::string& path, float duration, const Done& done);
  // Pauses every tween whose target is the transform.
  void Pause(Transform* t);
  // Nothing without a transform (and `done` is never called).
  void MoveTo(Transform* t, Vector3 local_position, float duration, Done done);
  void ScaleTo(Transform* t, Vector3 local_scale, float duration, Done done);
  // To the opacity as given (0 to 1), not divided by 255; nothing without a graphic.
  void FadeTo(Transform* t, int opacity, float duration, Done done);
  // Turns by the angles about the object's own axes.
  void RotateTo(Transform* t, Vector3 euler, float duration, Done done);
  void SetAlpha(Image* image, float r, float g, float b, float a);
  // Whether the transform's button takes input / is enabled; nothing
  // without a button.
  void SetBtnEnable(Transform* t, bool enable);
  void SetBtnCompEnable(Transform* t, bool enable);
  // The iOS bridge's fraction, the Android bridge's percentage / 100, else 1.
  float GetBattery();
  void PlayShakeEff();
};

}  // namespace hestrel
