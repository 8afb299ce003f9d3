#pragma once

// The chainable tween handle of the scripts: each factory makes one tween
// (or a sequence) of the tween library on a scene object and returns a new
// handle; every setter and control returns the same handle, and every
// callback is called with the handle. The library owns the tween: a handle
// outlives it and then acts on a dead tween, which ignores everything.
// Main thread only.

#include <functional>
#include <memory>

#include "runtime/core/math.h"
#include "runtime/tween/sequence.h"
#include "runtime/tween/tween.h"

namespace hestrel {

class Camera;
class Transform;

class TweenHandle : public std::enable_shared_from_this<TweenHandle> {
 public:
  using Ptr = std::shared_ptr<TweenHandle>;
  using Callback = std::function<void(const Ptr&)>;

  // Every factory but the shakes adds this to the duration, so that a
  // duration of 0 still makes a tween that starts, updates and completes.
  static constexpr float kAddedTime = 0.00001f;

  // --- factories ---
  // New tweens ignore the time scale and run in the late pass from now on.
  static void Init();
  static Ptr Sequence();
  // A wait: an integer tween from 0 to 0 that changes nothing.
  static Ptr NoneTo(Transform* target, float duration);
  // `setter` gets each new integer on the way from `start` to `end`, only
  // when it differs from the last one given (so never `start` itself).
  static Ptr To(Transform* target, int start, int end, float duration, std::function<void(int)> setter);
  // World position to the camera's world point of a screen point (x, y, depth).
  static Ptr MoveTo(Transform* target, Vector3 screen, float duration, Camera* camera);
  // Blendable world move by the world size of a screen offset.
  static Ptr MoveBy(Transform* target, Vector3 screen_offset, float duration, Camera* camera);
  static Ptr RotateTo(Transform* target, Vector3 euler, float duration);
  static Ptr RotateBy(Transform* target, Vector3 euler, float duration);
  static Ptr LocalRotateTo(Transform* target, Vector3 euler, float duration);
  static Ptr ScaleTo(Transform* target, Vector3 scale, float duration);
  static Ptr ScaleBy(Transform* target, Vector3 scale, float duration);
  static Ptr LocalMoveTo(Transform* target, Vector3 position, float duration);
  static Ptr LocalMoveBy(Transform* target, Vector3 offset, float duration);
  // Opacity 0-255 and colours of 0-255 components, on the object's graphic;
  // a wait of the same length when it has none. The "All" forms also
  // cross-fade the canvas alpha (colour) of every graphic of the object and
  // its active descendants when the tween starts, over the duration as given.
  static Ptr FadeTo(Transform* target, int opacity, float duration);
  static Ptr FadeToAll(Transform* target, int opacity, float duration);
  static Ptr ColorTo(Transform* target, Color color, float duration);
  static Ptr ColorToAll(Transform* target, Color color, float duration);
  // The "_TintColor" of the target's renderer's own material to a colour of
  // 0-255 components; a wait of the same length when it has no material.
  static Ptr FadeParticleColor(Transform* target, Color color, float duration);
  // Shakes last exactly the duration.
  static Ptr ShakePosition(Transform* target, float duration, Vector3 strength, int vibrato, float randomness,
                           bool snapping);
  static Ptr ShakeScale(Transform* target, float duration, float strength, int vibrato, float randomness);
  static Ptr ShakeRotation(Transform* target, float duration, float strength, int vibrato, float randomness);

  // --- sequence members: nothing on a single-tween handle ---
  Ptr Append(const TweenHandle* other);
  Ptr Insert(const TweenHandle* other);
  Ptr InsertTime(float time, const TweenHandle* other);
  Ptr AppendInterval(float time);

  // --- settings and controls of the current tween ---
  Ptr Ease(int ease);
  Ptr Delay(float seconds);
  // A sequence takes the count only; -1 loops forever.
  Ptr Loop(int loops, int loop_type = 0);
  // A single tween runs from the given end back to the current value.
  Ptr From();
  Ptr SetAutoKill(bool on);
  Ptr Play();
  Ptr Pause();
  Ptr Complete();
  Ptr Rewind();
  Ptr Restart();
  Ptr Kill(bool complete);
  Ptr Goto(float time, bool and_play);
  bool IsComplete() const;
  bool IsPlaying() const;
  // One of each kind; a later one replaces the earlier (and a FadeToAll's
  // or ColorToAll's cross-fade, for OnStart).
  Ptr On(TweenEvent kind, Callback fn);

  const std::shared_ptr<Tween>& tweener() const { return tweener_; }
  const std::shared_ptr<hestrel::Sequence>& sequence() const { return sequence_; }
  const std::shared_ptr<Tween>& current() const { return current_; }

 private:
  struct Private {};

 public:
  TweenHandle(Private, std::shared_ptr<hestrel::Sequence> sequence);
  TweenHandle(Private, std::shared_ptr<Tween> tweener);

 private:
  static Ptr Wrap(std::shared_ptr<Tween> tweener);
  static Ptr CrossFadeAll(Ptr handle, Transform* target, Color color, bool rgb, float duration);
  Ptr Self() { return shared_from_this(); }

  std::shared_ptr<Tween> tweener_;
  std::shared_ptr<hestrel::Sequence> sequence_;
  std::shared_ptr<Tween> current_;
};

}  // namespace hestrel
