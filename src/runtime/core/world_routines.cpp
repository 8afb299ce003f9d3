/*
 * Drives routines and delayed calls from the frame's clock. A routine runs until it waits;
 * SuspendOn records what it waits for, ReadyFor tests that in each pass, and StepRoutine resumes
 * it or hands it to FinishRoutine once it is done or stopped. Delayed calls sit in invokes_ with a
 * due time in scaled seconds and run from RunInvokes. Both lists can grow while they are walked,
 * since the code they call may start routines or add calls, so the loops go by index and work on
 * copies.
 */
#include "runtime/core/world.h"

#include <fmt/format.h>

#include <algorithm>

#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/report.h"
#include "runtime/core/world_detail.h"

// The routine scheduler and delayed calls (Behaviour::Invoke): what the frame
// resumes or calls once its time has come.

namespace hestrel {

using detail::CallBehaviour;
using detail::kTimeSlack;

// --- routines ---

RoutineHandle World::StartRoutine(Behaviour* owner, Routine r, std::string name,
                                  detail::RoutineState* nested_parent) {
  if (!r) return {};
  GameObject* go = owner ? owner->gameObject() : nullptr;
  if (!go || owner->destroyed_ || !go->active_in_hierarchy_) {
    detail::ReportError(fmt::format("Routine couldn't be started because the object '{}' is inactive",
                                    go ? go->name() : std::string()));
    return {};
  }
  auto s = std::make_shared<detail::RoutineState>();
  s->handle = r.release();
  s->handle.promise().state = s.get();
  s->world = this;
  s->owner = owner;
  ++owner->routine_count_;
  s->name = std::move(name);
  s->nested_parent = nested_parent;
  routines_.push_back(s);
  // The first stretch runs here, before the caller has its handle, so a routine that never waits
  // is already finished on return.
  StepRoutine(s);
  return RoutineHandle(s);
}

// The old wait is cleared before resuming because the routine may record a new one through
// SuspendOn while it runs. A stop asked for meanwhile only sets stop_requested, as a running
// coroutine can't be destroyed; it is honoured at the next suspension, and a routine that reaches
// its end first counts as completed.
void World::StepRoutine(const std::shared_ptr<detail::RoutineState>& s) {
  if (s->finished || s->running) return;
  s->waiting = false;
  s->operation.reset();
  s->awaited.reset();
  s->running = true;
  s->handle.resume();
  s->running = false;
  if (s->handle.done())
    FinishRoutine(s.get(), true);
  else if (s->stop_requested)
    FinishRoutine(s.get(), false);
}

void World::FinishRoutine(detail::RoutineState* s, bool completed) {
  if (s->finished) return;
  // Set first, so that a call coming back here for the same routine returns at once and the
  // owner's count drops only once.
  s->finished = true;
  if (s->owner) --s->owner->routine_count_;
  auto keep = s->nested;  // the child may hold the last reference to nothing else
  s->nested.reset();
  if (keep) StopRoutine(keep.get());
  if (completed && s->handle.promise().error) {
    std::string where = s->name.empty() ? "routine" : fmt::format("routine '{}'", s->name);
    if (s->owner) where = fmt::format("{} of {}", where, s->owner->TypeName());
    detail::ReportException(where, s->handle.promise().error);
  }
  // The error lives in the coroutine's promise, so it has to be reported before the coroutine is
  // destroyed.
  auto h = std::exchange(s->handle, {});
  h.destroy();
  // Routines waiting for this one go on within this call when it completed.
  for (std::size_t i = 0; i < routines_.size(); ++i) {
    auto w = routines_[i];
    if (w->finished || !w->waiting || w->kind != Wait::Kind::Routine || w->awaited.get() != s) continue;
    if (w->nested.get() == s) w->nested.reset();
    if (completed)
      StepRoutine(w);
    else
      w->waiting = false;  // resumes at the next pass
  }
}

void World::StopRoutine(detail::RoutineState* s) {
  if (!s || s->finished) return;
  if (s->running)
    s->stop_requested = true;
  else
    FinishRoutine(s, false);
}

void World::StopRoutines(Behaviour* owner, std::string_view name, bool all) {
  if (owner->routine_count_ == 0) return;
  // Walks a copy, since destroying a coroutine runs the destructors of its locals, which may
  // change the list.
  for (auto& s : std::vector(routines_))
    if (s->owner == owner && !s->finished && (all || s->name == name)) StopRoutine(s.get());
}

void World::SuspendOn(detail::RoutineState* s, const Wait& w) {
  s->waiting = true;
  s->kind = w.kind;
  // Even a wait of 0 seconds lasts until the next frame.
  s->frame = time_.frame_count + 1;
  switch (w.kind) {
    case Wait::Kind::EndOfFrame:
      // Asked for before this frame's end-of-frame pass, the wait ends in that pass; later, or
      // between frames, it ends in the next frame's.
      s->frame = in_frame_ && !end_of_frame_reached_ ? time_.frame_count : time_.frame_count + 1;
      break;
    case Wait::Kind::Seconds:
      s->until = time_.time + w.seconds;
      break;
    case Wait::Kind::SecondsRealtime:
      s->until = time_.unscaled_time + w.seconds;
      break;
    case Wait::Kind::Operation:
      s->operation = w.operation;
      break;
    case Wait::Kind::Routine:
      s->awaited = w.routine.state();
      if (!s->awaited || s->awaited->finished) s->waiting = false;
      break;
    default:
      break;
  }
}

bool World::ReadyFor(const detail::RoutineState& s, Pass pass) const {
  if (s.finished || s.running) return false;
  // No wait is left, for instance after an awaited routine was stopped: whichever pass comes first
  // resumes it.
  if (!s.waiting) return true;
  using K = Wait::Kind;
  switch (pass) {
    case Pass::Fixed:
      return s.kind == K::FixedUpdate;
    case Pass::EndOfFrame:
      return s.kind == K::EndOfFrame && time_.frame_count >= s.frame;
    case Pass::Update:
      break;
  }
  bool next_frame = time_.frame_count >= s.frame;
  switch (s.kind) {
    case K::NextFrame:
      return next_frame;
    case K::Seconds:
      return next_frame && time_.time + kTimeSlack >= s.until;
    case K::SecondsRealtime:
      return next_frame && time_.unscaled_time + kTimeSlack >= s.until;
    case K::Operation:
      return next_frame && (!s.operation || s.operation->is_done());
    case K::Routine:
      return !s.awaited || s.awaited->finished;
    default:
      return false;
  }
}

void World::ResumeRoutines(Pass pass) {
  // Routines started during the pass lie beyond n; they have already run their first stretch.
  std::size_t n = routines_.size();
  for (std::size_t i = 0; i < n && i < routines_.size(); ++i) {
    auto s = routines_[i];
    if (ReadyFor(*s, pass)) StepRoutine(s);
  }
}

// --- delayed calls ---

void World::AddInvoke(Behaviour* owner, std::string name, double delay, std::function<void()> fn, double repeat) {
  if (!fn) return;
  invokes_.push_back({Handle<Behaviour>(owner), std::move(name), time_.time + std::max(0.0, delay),
                      std::max(0.0, repeat), std::move(fn)});
}

void World::CancelInvokes(const Behaviour* owner, std::string_view name, bool all) {
  // Only empties the entry. Erasing would shift the list under RunInvokes, which may be making the
  // call that cancels; it drops empty entries when it ends.
  for (auto& i : invokes_)
    if (i.owner.get() == owner && (all || i.name == name)) i.fn = nullptr;
}

bool World::IsInvoking(const Behaviour* owner, std::string_view name) const {
  for (auto& i : invokes_)
    if (i.fn && i.owner.get() == owner && i.name == name) return true;
  return false;
}

void World::RunInvokes() {
  if (invokes_.empty()) return;
  // Calls added by a call wait for the next frame.
  const std::size_t n = invokes_.size();
  for (std::size_t k = 0; k < n; ++k) {
    auto& i = invokes_[k];
    Behaviour* b = i.owner.get();
    if (!i.fn || !b || b->destroyed_ || time_.time + kTimeSlack < i.due) continue;
    auto fn = i.fn;
    std::string name = i.name;  // `i` may move when the call adds another
    // Moves on from the due time, not from now: due at 1.0 with repeat 0.5 and called at 1.2, it
    // is next due at 1.5. A late entry still gets one call per frame. Updating before the call
    // lets a cancel made inside it stick.
    if (i.repeat > 0)
      i.due += i.repeat;
    else
      i.fn = nullptr;
    CallBehaviour(b, name.c_str(), [&] { fn(); });
  }
  std::erase_if(invokes_, [](const PendingInvoke& i) { return !i.fn || i.owner.destroyed(); });
}

}  // namespace hestrel
