#pragma once

// One tween of the tween library: a value animated over a duration, with a
// start delay, an ease, loops and callbacks; or a sequence of tweens laid out
// on a time line (sequence.h). The library (tweens.h) owns every live tween
// and updates it from the frame pump; other code holds shared pointers, which
// stay valid after the tween was killed: a killed tween ignores every call.
// Main thread only.

#include <array>
#include <functional>
#include <memory>

#include "runtime/core/object.h"
#include "runtime/tween/ease.h"

namespace hestrel {

class Sequence;

enum class LoopType : int { Restart = 0, Yoyo = 1, Incremental = 2 };
// Which pass of the frame updates a tween: after the Update callbacks, after
// the LateUpdate callbacks, or in each fixed step.
enum class UpdateType : int { Normal = 0, Late = 1, Fixed = 2 };

// One callback of each kind per tween; setting a kind again replaces it.
enum class TweenEvent : int { Start, Play, Update, StepComplete, Complete, Pause, Rewind, Kill };
inline constexpr int kTweenEventCount = 8;

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  virtual ~Tween() = default;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  // --- settings (ignored once killed) ---
  // Unset takes the library's default ease.
  Tween& SetEase(Ease ease);
  Tween& SetEase(Ease ease, const EaseShape& shape);
  Tween& SetDelay(float seconds);
  // -1 loops forever; 0 counts as 1. The type stays as it was when omitted.
  Tween& SetLoops(int loops);
  Tween& SetLoops(int loops, LoopType type);
  Tween& SetAutoKill(bool on);
  Tween& SetUpdate(UpdateType type, bool ignore_time_scale);
  Tween& SetUpdate(bool ignore_time_scale);
  // The object the tween animates: it is found by the by-target calls of the
  // library, and when it is destroyed the tween is killed without touching it.
  Tween& SetTarget(Object* target);
  Tween& On(TweenEvent kind, std::function<void()> fn);

  // --- control (ignored once killed, and on a tween inside a sequence) ---
  void Play();
  void Pause();
  // Straight to the end: the tween's own callbacks fire (start, update,
  // complete), none inside a sequence. An endless tween cannot complete.
  void Complete();
  // Back to the start, paused; the delay runs again when `include_delay`.
  void Rewind(bool include_delay = true);
  // Rewind, then play.
  void Restart(bool include_delay = true);
  // Killed (completed first when asked): it leaves the library, fires its
  // kill callback and lets go of its callbacks.
  void Kill(bool complete = false);
  // Killed without a callback: how the library drops the tweens of a world
  // that ended.
  void Discard() { KillQuietly(); }
  // A from-tween runs from its end value back to the current one; only value
  // tweens have one, before they start.
  virtual Tween& From() { return *this; }
  // To `seconds` of its time line (loops included, delay skipped), then
  // playing or paused as asked.
  void Goto(float seconds, bool and_play = false);

  // --- state ---
  bool active() const { return !killed_; }
  bool IsPlaying() const { return !killed_ && playing_ && !complete_; }
  bool IsComplete() const { return complete_; }
  bool IsNested() const { return parent_ != nullptr; }
  bool started() const { return started_; }
  float duration() const { return duration_; }
  float delay() const { return delay_; }
  int loops() const { return loops_; }
  LoopType loop_type() const { return loop_type_; }
  Ease ease() const { return ease_; }
  bool auto_kill() const { return auto_kill_; }
  UpdateType update_type() const { return update_type_; }
  bool ignore_time_scale() const { return ignore_time_scale_; }
  int completed_loops() const { return completed_loops_; }
  // Seconds into the time line, loops included, delay excluded.
  double elapsed() const { return elapsed_; }
  // The delay plus every loop (one for an endless tween): its length in a sequence.
  float Span() const;
  const Handle<Object>& target() const { return target_; }
  bool has_target() const { return has_target_; }

 protected:
  // The library's defaults (tweens.h) apply to every new tween.
  explicit Tween(float duration);

  // Reads what the tween starts from; runs once, at the first start, or
  // earlier when a from-tween asks for it.
  virtual void Startup() {}
  // Shows the tween at eased progress `eased` of loop `loop` (counted from 0).
  virtual void Render(float eased, int loop) = 0;
  // Shows the time line at `local` seconds of loop `loop`, moving from
  // where it was; a sequence drives its children here.
  virtual void Show(float local, int loop, bool forward, bool fire);
  // A sequence kills its children with itself.
  virtual void KillChildren() {}
  // The target went away: killed without touching it.
  bool TargetGone() const { return has_target_ && !target_.alive(); }
  void EnsureStartup();
  void set_duration(float d) { duration_ = d; }
  void Fire(TweenEvent kind);
  bool fire_nested() const { return fire_nested_; }

 private:
  friend class Sequence;
  friend class Tweens;

  // The library's per-frame step of a top-level tween.
  void Step(double dt);
  // A sequence's drive of a child to `t` seconds of the child's span.
  void DriveFromParent(double t, bool fire);
  // To `t` seconds of the time line (delay excluded), clamped to its ends.
  // A rewind shows the very start, also of a tween of no length.
  void MoveTo(double t, bool fire, bool rewind = false);
  void KillQuietly();

  float duration_;
  float delay_ = 0;
  int loops_ = 1;
  LoopType loop_type_ = LoopType::Restart;
  Ease ease_;
  EaseShape shape_;
  bool auto_kill_;
  UpdateType update_type_;
  bool ignore_time_scale_;
  Handle<Object> target_;
  bool has_target_ = false;

  bool started_ = false;
  bool startup_done_ = false;
  bool playing_ = true;
  bool complete_ = false;
  bool killed_ = false;
  bool fire_nested_ = true;
  double delay_elapsed_ = 0;
  bool delay_done_ = false;
  double elapsed_ = 0;
  int completed_loops_ = 0;
  Sequence* parent_ = nullptr;
  // Made with the first callback: most tweens have none, and a small tween
  // keeps the library's pass over thousands of them in cache.
  std::unique_ptr<std::array<std::function<void()>, kTweenEventCount>> callbacks_;
};

}  // namespace hestrel
