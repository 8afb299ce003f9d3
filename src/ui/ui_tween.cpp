/*
 * Animates one property of a UI object along a curve. OnEnable records the starting state and
 * calls Play, which schedules ResetStart after the delay; from then on Update advances the curve
 * time each frame and writes the blended value. The base template holds the timing and the play
 * types, and the concrete tweens supply the target through hooks such as Capture, CheckTarget and
 * Apply. isplay gates it all: ResetStart sets it, and reaching an end clears it.
 */
#include "ui/ui_tween.h"

#include <algorithm>
#include <stdexcept>

#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/rect_transform.h"

namespace hestrel::Tavrel {

// --- the shared design ---

template <class V>
void UITweenBase<V>::OnEnable() {
  // Must come before Play, so that the begin value is read before the tween writes to the
  // property.
  Capture();
  Play(true);
}

template <class V>
void UITweenBase<V>::Play(bool forward) {
  // isplay is set only in ResetStart, so a Play during the delay is not refused and still changes
  // the direction.
  if (isplay) return;
  once_direction_ = forward ? 1 : -1;
  Invoke("ResetStart", std::max(0.0f, delay), [this] { ResetStart(); });
}

template <class V>
void UITweenBase<V>::ResetStart() {
  // If this throws on a first start, isplay is still false and Update does nothing.
  CheckTarget();
  if (once_direction_ == 1) {
    Apply(BeginValue());
    curve_speed_ = 0;
    time_speed_ = 0;
    // Runs after Apply so that a subclass can overwrite the begin value just written.
    AfterReset();
  } else {
    Apply(TargetValue());
    curve_speed_ = 1;
    // A backward run starts at curve time 1: with Speed 2 this gives 0.5, and 2 * 0.5 = 1. Speed 0
    // would divide by zero, so it starts at 0.
    time_speed_ = Speed != 0 ? 1 / Speed : 0;
  }
  isplay = true;
}

template <class V>
float UITweenBase<V>::FirstValue() const {
  return curve.length() > 0 ? curve.keys().front().value : 0.0f;
}

template <class V>
float UITweenBase<V>::LastValue() const {
  return curve.length() > 0 ? curve.keys().back().value : 0.0f;
}

// A curve without keys evaluates to 0 everywhere: the property holds its
// begin value.
template <class V>
void UITweenBase<V>::Step(float d) {
  time_speed_ += d;
  curve_speed_ = curve.Evaluate(Speed * time_speed_);
  Show(curve_speed_);
}

template <class V>
void UITweenBase<V>::Show(float factor) {
  // The factor is not clamped here: from 10 to 30, 0.5 gives 20 and an overshooting 1.2 gives 34.
  const V begin = StepBegin();
  Apply(begin + (TargetValue() - begin) * factor);
}

template <class V>
void UITweenBase<V>::OnceStop() {
  // The curve's value decides the end, not its time, so a curve that reaches its last key's value
  // early stops there.
  if (once_direction_ == 1 && curve_speed_ >= LastValue()) {
    // Cleared before the hook, because OnceEnded may call ResetStart, which sets it again.
    isplay = false;
    OnceEnded();
  } else if (once_direction_ == -1 && curve_speed_ <= FirstValue()) {
    isplay = false;
  }
}

template <class V>
void UITweenBase<V>::Update() {
  if (!isplay || !Handles(playType)) return;
  const float dt = IgnoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime();
  switch (playType) {
    case TweenType::once:
      Step(dt * static_cast<float>(once_direction_));
      OnceStop();
      break;
    case TweenType::loop:
      Step(dt);
      // Starts the next lap directly, so the delay is not repeated.
      if (curve_speed_ == LastValue()) ResetStart();
      break;
    case TweenType::pingPang:
    case TweenType::pingPangByTime:
      if (playType == TweenType::pingPangByTime) {
        ping_pang_current_time_ += Time::deltaTime();  // scaled, whatever the steps use
        TimedFrameStart();
      }
      Step(dt * pingpang_direction_);
      if (curve_speed_ == LastValue())
        pingpang_direction_ = -1;
      else if (curve_speed_ == FirstValue())
        pingpang_direction_ = 1;
      if (playType == TweenType::pingPangByTime && PingPangLimit() <= ping_pang_current_time_) {
        // The flag and the clock are reset before TimedEnd, so a later Play gets the full time
        // again.
        isplay = false;
        ping_pang_current_time_ = 0;
        TimedEnd();
      }
      break;
    case TweenType::onceForList:
      // The same advance as Step, but the result goes to the list through ListApply instead of to
      // the single target.
      time_speed_ += dt * static_cast<float>(once_direction_);
      curve_speed_ = curve.Evaluate(Speed * time_speed_);
      ListApply(curve_speed_);
      OnceStop();
      break;
  }
}

// The template's bodies live in this source file, so a tween over another value type needs its own
// instantiation here.
template class UITweenBase<float>;
template class UITweenBase<Vector2>;
template class UITweenBase<Vector3>;

// --- alpha ---

void UITweenAlpha::Capture() {
  if (!CGroup) CGroup = GetComponent<CanvasGroup>();
}

void UITweenAlpha::CheckTarget() const {
  if (!CGroup) throw std::runtime_error("UITweenAlpha has no canvas group");
}

void UITweenAlpha::Apply(const float& a) {
  if (CanvasGroup* g = CGroup.get()) g->alpha = a;
}

// --- anchored position ---

void UITweenAnchoredPosition3D::Capture() {
  // On an object without a RectTransform the cast gives null; the begin position is then left
  // alone and Apply writes nothing.
  if (!TargetObj) TargetObj = dynamic_cast<RectTransform*>(transform());
  if (RectTransform* r = TargetObj.get()) beginPosition = r->anchoredPosition3D();
}

void UITweenAnchoredPosition3D::Apply(const Vector3& v) {
  if (RectTransform* r = TargetObj.get()) r->set_anchoredPosition3D(v);
}

// --- local position ---

void UITweenPosition::Capture() {
  if (!TargetObj) TargetObj = transform();
  if (Transform* t = TargetObj.get()) beginposition = t->localPosition();
}

void UITweenPosition::Apply(const Vector3& v) {
  if (Transform* t = TargetObj.get()) t->set_localPosition(v);
}

void UITweenPosition::OnceEnded() {
  if (!needBack) return;
  // On to the back position, which stays the target from now on.
  if (Transform* t = TargetObj.get()) beginposition = t->localPosition();
  // The return leg starts without the delay, since ResetStart is called directly.
  tagetPosition = BackPosition;
  ResetStart();
}

void UITweenPosition::TimedEnd() { Apply(beginposition); }

// --- rotation ---

void UITweenRotation::Capture() {
  if (!TargetObj) TargetObj = transform();
  if (Transform* t = TargetObj.get()) beginrotation = t->eulerAngles();
}

void UITweenRotation::Apply(const Vector3& v) {
  // The angles are world Euler angles blended as plain numbers, so halfway from 350 to 10 is 180,
  // not 0.
  if (Transform* t = TargetObj.get()) t->set_eulerAngles(v);
}

// --- scale ---

void UITweenScale::CheckTarget() const {
  if (!TargetObj) throw std::runtime_error("UITweenScale has no TargetObj");
}

void UITweenScale::Apply(const Vector3& v) {
  if (Transform* t = TargetObj.get()) t->set_localScale(v);
}

void UITweenScale::AfterReset() {
  // These two play types start from their own scale, replacing the begin scale that ResetStart has
  // just applied.
  if (playType == TweenType::pingPangByTime || playType == TweenType::onceForList) Apply(pingPangTimeStartScale);
}

Vector3 UITweenScale::StepBegin() const {
  return playType == TweenType::pingPangByTime ? pingPangTimeStartScale : beginscale;
}

void UITweenScale::TimedFrameStart() { Apply(pingPangTimeStartScale); }

void UITweenScale::TimedEnd() {
  Apply(pingPangTimeStartScale);
  time_speed_ = 0;
  // Comes last. Update has already cleared isplay, so enabling the object again plays from the
  // start.
  if (pingPangAutoDisable) gameObject()->SetActive(false);
}

void UITweenScale::ListApply(float factor) {
  // Listed objects scale from zero rather than from a begin scale: target 2 at factor 0.5 gives 1.
  // Null entries are skipped.
  for (const Handle<Transform>& h : TargetList)
    if (Transform* t = h.get()) t->set_localScale(tagetScale * factor);
}

// --- size ---

void UITweenSize::Capture() {
  if (!TargetObj) TargetObj = dynamic_cast<RectTransform*>(transform());
  if (RectTransform* r = TargetObj.get()) beginSize = r->sizeDelta();
}

void UITweenSize::Apply(const Vector2& v) {
  if (RectTransform* r = TargetObj.get()) r->set_sizeDelta(v);
}

}  // namespace hestrel::Tavrel
