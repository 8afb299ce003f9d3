#pragma once

// Scene components that animate one property of an interface object along
// an animation curve as soon as the object is enabled: a canvas group's
// alpha, a rect transform's anchored 3D position or size, a transform's
// local position, world Euler angles or local scale. Their fields are the
// stored settings of scenes and templates; scripts do not see them.
//
// One design: Play(forward) waits `delay` seconds of game time (an invoke
// named "ResetStart"), ResetStart puts the property at its begin (forward)
// or target (backward) value, then each frame the elapsed time steps the
// curve (at speed x time) and the property is begin + (target - begin) x the
// curve's value, unclamped. The play modes decide the direction and the end.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/math.h"
#include "runtime/core/object.h"
#include "runtime/toolkit/curves.h"

namespace hestrel {
class CanvasGroup;
class RectTransform;
class Transform;
}  // namespace hestrel

namespace hestrel::Tavrel {

enum class TweenType : int { once = 0, loop = 1, pingPang = 2, pingPangByTime = 3, onceForList = 4 };

// The shared state and stepping; V is the animated value's type.
template <class V>
class UITweenBase : public Behaviour {
 public:
  // An S-shaped ease in and out from (0, 0) to (1, 1).
  AnimationCurve curve = AnimationCurve::EaseInOut(0, 0, 1, 1);
  TweenType playType = TweenType::once;
  float delay = 1;  // a negative delay counts as none
  float Speed = 0.5f;
  bool IgnoreTimeScale = true;
  bool isplay = false;

  // Starts a pass after the delay, unless one is playing.
  void Play(bool forward);
  void ResetStart();

  int onceDirection() const { return once_direction_; }
  float curveSpeed() const { return curve_speed_; }
  float timeSpeed() const { return time_speed_; }

 protected:
  // The value at factor 0 and at 1, and where it goes.
  virtual V BeginValue() const = 0;
  virtual V TargetValue() const = 0;
  virtual void Apply(const V& v) = 0;
  // Defaults the target and reads the begin value, when enabled.
  virtual void Capture() {}
  virtual bool Handles(TweenType type) const { return type <= TweenType::pingPang; }
  // Throws when the component has nothing to animate.
  virtual void CheckTarget() const {}
  // ResetStart's extra step for scale in the timed and list modes.
  virtual void AfterReset() {}
  // The once mode ended going forward.
  virtual void OnceEnded() {}
  // What a step starts from: the begin value but for the timed scale.
  virtual V StepBegin() const { return BeginValue(); }
  // The timed ping-pong: its length, the start of each frame and the end.
  virtual float PingPangLimit() const { return 0; }
  virtual void TimedFrameStart() {}
  virtual void TimedEnd() {}
  // The list mode's writes.
  virtual void ListApply(float) {}

  void OnEnable() override;
  void Update() override;

  // timeSpeed += d, then the property at the curve's factor.
  void Step(float d);
  void Show(float factor);
  float FirstValue() const;
  float LastValue() const;
  // The once mode's stop by direction.
  void OnceStop();

  int once_direction_ = 1;
  float curve_speed_ = 0;
  float time_speed_ = 0;
  float pingpang_direction_ = 1;
  float ping_pang_current_time_ = 0;
};

class UITweenAlpha : public UITweenBase<float> {
 public:
  std::string TypeName() const override { return "UITweenAlpha"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  Handle<CanvasGroup> CGroup;
  float beginAlpha = 0;
  float targetAlpha = 1;

 protected:
  float BeginValue() const override { return beginAlpha; }
  float TargetValue() const override { return targetAlpha; }
  void Apply(const float& a) override;
  void Capture() override;
  void CheckTarget() const override;
};

class UITweenAnchoredPosition3D : public UITweenBase<Vector3> {
 public:
  std::string TypeName() const override { return "UITweenAnchoredPosition3D"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  Handle<RectTransform> TargetObj;
  Vector3 targetPosition;
  Vector3 beginPosition;

 protected:
  Vector3 BeginValue() const override { return beginPosition; }
  Vector3 TargetValue() const override { return targetPosition; }
  void Apply(const Vector3& v) override;
  void Capture() override;
};

class UITweenPosition : public UITweenBase<Vector3> {
 public:
  std::string TypeName() const override { return "UITweenPosition"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  Handle<Transform> TargetObj;
  Vector3 tagetPosition;
  bool needBack = false;
  Vector3 BackPosition;
  float pingPangTime = 0;
  Vector3 beginposition;
  float pingPangCurrentTime() const { return ping_pang_current_time_; }

 protected:
  Vector3 BeginValue() const override { return beginposition; }
  Vector3 TargetValue() const override { return tagetPosition; }
  void Apply(const Vector3& v) override;
  void Capture() override;
  bool Handles(TweenType type) const override { return type <= TweenType::pingPangByTime; }
  void OnceEnded() override;
  float PingPangLimit() const override { return pingPangTime; }
  void TimedEnd() override;
};

class UITweenRotation : public UITweenBase<Vector3> {
 public:
  std::string TypeName() const override { return "UITweenRotation"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  Handle<Transform> TargetObj;
  Vector3 tagetRotation;
  Vector3 beginrotation;

 protected:
  Vector3 BeginValue() const override { return beginrotation; }
  Vector3 TargetValue() const override { return tagetRotation; }
  void Apply(const Vector3& v) override;
  void Capture() override;
};

class UITweenScale : public UITweenBase<Vector3> {
 public:
  std::string TypeName() const override { return "UITweenScale"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  // Must be set: there is no default target.
  Handle<Transform> TargetObj;
  std::vector<Handle<Transform>> TargetList;
  Vector3 pingPangTimeStartScale;
  Vector3 tagetScale;
  float pingPangTime = 0;
  bool pingPangAutoDisable = false;
  Vector3 beginscale;  // never read from the object
  float pingPangCurrentTime() const { return ping_pang_current_time_; }

 protected:
  Vector3 BeginValue() const override { return beginscale; }
  Vector3 TargetValue() const override { return tagetScale; }
  void Apply(const Vector3& v) override;
  bool Handles(TweenType) const override { return true; }
  void CheckTarget() const override;
  void AfterReset() override;
  Vector3 StepBegin() const override;
  float PingPangLimit() const override { return pingPangTime; }
  void TimedFrameStart() override;
  void TimedEnd() override;
  void ListApply(float factor) override;
};

class UITweenSize : public UITweenBase<Vector2> {
 public:
  std::string TypeName() const override { return "UITweenSize"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  Handle<RectTransform> TargetObj;
  Vector2 targetSize;
  Vector2 beginSize;

 protected:
  Vector2 BeginValue() const override { return beginSize; }
  Vector2 TargetValue() const override { return targetSize; }
  void Apply(const Vector2& v) override;
  void Capture() override;
};

}  // namespace hestrel::Tavrel
