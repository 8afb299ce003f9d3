/*
 * Moves a tween along its time line and turns each position into a shown value and callbacks. Step
 * (frame updates), DriveFromParent (a sequence), Complete, Rewind and Goto lead to MoveTo, which
 * finds the loop and the seconds into it, calls the virtual Show, and stores the new position
 * afterwards. Show eases the progress and passes it to Render. User callbacks run in between and
 * may kill the tween, so killed_ is tested again after calls that can run them.
 */
#include "runtime/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/core/report.h"
#include "runtime/tween/tweens.h"

namespace hestrel {

Tween::Tween(float duration)
    : duration_(std::max(0.0f, duration)),
      ease_(Tweens::defaults().ease),
      auto_kill_(Tweens::defaults().auto_kill),
      update_type_(Tweens::defaults().update_type),
      ignore_time_scale_(Tweens::defaults().ignore_time_scale) {
  loop_type_ = Tweens::defaults().loop_type;
}

// --- settings ---

Tween& Tween::SetEase(Ease ease) {
  if (killed_) return *this;
  if (ease == Ease::Unset) ease = Tweens::defaults().ease;
  // Checked after Unset was replaced, so a default that is no known ease ends up Linear too.
  ease_ = IsEase(static_cast<int>(ease)) ? ease : Ease::Linear;
  return *this;
}

Tween& Tween::SetEase(Ease ease, const EaseShape& shape) {
  SetEase(ease);
  if (!killed_) shape_ = shape;
  return *this;
}

Tween& Tween::SetDelay(float seconds) {
  if (!killed_ && !started_) delay_ = std::max(0.0f, seconds);
  return *this;
}

Tween& Tween::SetLoops(int loops) {
  // Any negative count becomes -1 and 0 becomes 1, so -5 is endless. Frozen once started, because
  // MoveTo derives the total length from it.
  if (!killed_ && !started_) loops_ = loops < 0 ? -1 : std::max(1, loops);
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  if (killed_ || started_) return *this;
  SetLoops(loops);
  loop_type_ = type;
  return *this;
}

Tween& Tween::SetAutoKill(bool on) {
  if (!killed_) auto_kill_ = on;
  return *this;
}

Tween& Tween::SetUpdate(UpdateType type, bool ignore_time_scale) {
  if (!killed_) {
    update_type_ = type;
    ignore_time_scale_ = ignore_time_scale;
  }
  return *this;
}

Tween& Tween::SetUpdate(bool ignore_time_scale) { return SetUpdate(update_type_, ignore_time_scale); }

Tween& Tween::SetTarget(Object* target) {
  if (!killed_) {
    target_ = target;
    has_target_ = target != nullptr;
  }
  return *this;
}

Tween& Tween::On(TweenEvent kind, std::function<void()> fn) {
  if (killed_) return *this;
  if (!callbacks_) callbacks_ = std::make_unique<std::array<std::function<void()>, kTweenEventCount>>();
  (*callbacks_)[static_cast<int>(kind)] = std::move(fn);
  return *this;
}

// Delay 0.5, duration 2 and 3 loops give 6.5; endless gives 2.5.
float Tween::Span() const { return delay_ + duration_ * static_cast<float>(loops_ < 0 ? 1 : loops_); }

// --- control ---

void Tween::Play() {
  if (killed_ || parent_ || playing_ || complete_) return;
  playing_ = true;
  Fire(TweenEvent::Play);
}

void Tween::Pause() {
  if (killed_ || parent_ || !playing_) return;
  playing_ = false;
  Fire(TweenEvent::Pause);
}

void Tween::Complete() {
  if (killed_ || parent_ || complete_ || loops_ < 0) return;
  delay_done_ = true;
  // Silences only what Show passes on; MoveTo still fires this tween's own callbacks.
  fire_nested_ = false;
  // MoveTo clamps infinity to the total, so 3 loops of 2 s land at 6.
  MoveTo(std::numeric_limits<double>::infinity(), true);
  fire_nested_ = true;
}

void Tween::Rewind(bool include_delay) {
  if (killed_ || parent_) return;
  // A tween that never started has shown nothing, so there is nothing to put back.
  if (started_) {
    fire_nested_ = false;
    MoveTo(0, false, true);
    fire_nested_ = true;
  }
  complete_ = false;
  playing_ = false;
  if (include_delay) {
    delay_done_ = false;
    delay_elapsed_ = 0;
  }
  Fire(TweenEvent::Rewind);
}

void Tween::Restart(bool include_delay) {
  if (killed_ || parent_) return;
  Rewind(include_delay);
  if (killed_) return;
  playing_ = true;
  Fire(TweenEvent::Play);
}

void Tween::Kill(bool complete) {
  if (killed_ || parent_) return;
  if (complete) Complete();
  // Complete may already have killed the tween through auto-kill or a callback; going on would
  // kill it twice.
  if (killed_) return;
  std::function<void()> on_kill;
  // Taken out first because KillQuietly drops all callbacks. It runs last, when the tween already
  // counts as killed and ignores calls made from it.
  if (callbacks_) on_kill = std::move((*callbacks_)[static_cast<int>(TweenEvent::Kill)]);
  KillQuietly();
  if (on_kill) detail::Guarded("tween OnKill", on_kill);
}

void Tween::Goto(float seconds, bool and_play) {
  if (killed_ || parent_) return;
  delay_done_ = true;
  fire_nested_ = false;
  const double to = std::max(0.0, static_cast<double>(seconds));
  MoveTo(to, true, to <= 0);
  fire_nested_ = true;
  if (!killed_) playing_ = and_play && !complete_;
}

void Tween::KillQuietly() {
  killed_ = true;
  playing_ = false;
  KillChildren();
  // The library lets go of the callbacks, and with them whatever they hold.
  callbacks_.reset();
}

// --- time line ---

void Tween::EnsureStartup() {
  if (startup_done_) return;
  // Set before the call, so that a nested call cannot run Startup again.
  startup_done_ = true;
  Startup();
}

void Tween::Fire(TweenEvent kind) {
  if (!callbacks_ || !(*callbacks_)[static_cast<int>(kind)]) return;
  auto fn = (*callbacks_)[static_cast<int>(kind)];  // it may replace itself or kill the tween
  detail::Guarded("tween callback", fn);
}

void Tween::Step(double dt) {
  if (killed_ || !playing_ || complete_) return;
  if (TargetGone()) {
    Kill();
    return;
  }
  if (!delay_done_) {
    delay_elapsed_ += dt;
    if (delay_elapsed_ < delay_) return;
    // Time past the delay is not lost: with a delay of 0.5, going from 0.45 to 0.55 moves the
    // tween by 0.05.
    dt = delay_elapsed_ - delay_;
    delay_done_ = true;
  }
  MoveTo(elapsed_ + dt, true);
}

void Tween::DriveFromParent(double t, bool fire) {
  if (killed_) return;
  if (t < delay_) {
    // Before its delay ends, a child goes back to its start only if it had moved; one that never
    // started stays untouched and does not read its start value yet.
    if (started_ && (elapsed_ > 0 || complete_)) MoveTo(0, fire, true);
    return;
  }
  const double total = loops_ < 0 ? static_cast<double>(duration_) : loops_ * static_cast<double>(duration_);
  if (complete_ && t - delay_ >= total) return;  // already shown at its end
  MoveTo(t - delay_, fire);
}

void Tween::Show(float local, int loop, bool, bool) {
  float p = duration_ > 0 ? local / duration_ : 1.0f;
  // Mirrored before easing, so odd loops retrace the same curve backwards: a quarter into loop 1
  // eases 0.75.
  if (loop_type_ == LoopType::Yoyo && loop % 2 == 1) p = 1 - p;
  Render(EaseValue(ease_, p, shape_), loop_type_ == LoopType::Incremental ? loop : 0);
}

void Tween::MoveTo(double t, bool fire, bool rewind) {
  if (killed_) return;
  if (TargetGone()) {
    // Kill ignores a nested tween, so a child just stops moving here.
    if (!parent_) Kill();
    return;
  }
  if (!started_) {
    started_ = true;
    EnsureStartup();
    if (fire) {
      Fire(TweenEvent::Start);
      if (killed_) return;
      Fire(TweenEvent::Play);
      if (killed_) return;
    }
  }
  const double total = loops_ < 0 ? std::numeric_limits<double>::infinity() : loops_ * static_cast<double>(duration_);
  t = std::clamp(t, 0.0, total);
  const bool forward = t >= elapsed_ && !rewind;
  const int prev_loops = completed_loops_;

  int done;        // loops completed at the new position
  int shown;       // the loop shown
  double local;    // seconds into it
  if (rewind && t <= 0) {
    done = 0, shown = 0, local = 0;
  } else if (duration_ <= 0) {
    // Without a length there is no time to divide: an endless tween counts one loop per move, a
    // finite one all its loops at once.
    done = loops_ < 0 ? completed_loops_ + 1 : loops_;
    shown = done - 1, local = 0;
  } else if (t >= total) {
    // The end belongs to the last loop. With 3 loops of 2 s, t = 6 shows loop 2 at 2 s; the
    // division below would give loop 3 at 0.
    done = loops_, shown = loops_ - 1, local = duration_;
  } else {
    done = static_cast<int>(std::floor(t / duration_));
    // With loops of 2 s, t = 5 gives 2 loops done and loop 2 shown at 1 s.
    shown = done, local = t - done * static_cast<double>(duration_);
  }
  // A new loop began: the previous one is shown to its end first, so that a
  // sequence's children and callbacks see it finish.
  if (forward && shown > prev_loops && duration_ > 0) Show(duration_, shown - 1, true, fire && fire_nested_);
  if (killed_) return;
  Show(duration_ > 0 ? static_cast<float>(local) : 0.0f, shown, forward, fire && fire_nested_);
  if (killed_) return;
  elapsed_ = t;
  completed_loops_ = done;
  complete_ = loops_ >= 0 && done >= loops_;
  if (!fire) return;
  Fire(TweenEvent::Update);
  // One call per loop passed, even when a long step skips several: from 0 to 3 done fires three
  // times. Moving back fires none.
  for (int i = prev_loops; i < done && !killed_; ++i) Fire(TweenEvent::StepComplete);
  if (killed_ || !complete_) return;
  Fire(TweenEvent::Complete);
  // Last, so that the Complete callback runs before the kill callback.
  if (!killed_ && auto_kill_ && !parent_) Kill();
}

}  // namespace hestrel
