#include "runtime/core/routine.h"

#include "runtime/core/report.h"
#include "runtime/core/world.h"

namespace hestrel {

bool RoutineHandle::running() const {
  auto s = state_.lock();
  return s && !s->finished;
}

const std::string& RoutineHandle::name() const {
  static const std::string none;
  auto s = state_.lock();
  return s ? s->name : none;
}

bool Wait::await_ready() const noexcept {
  if (kind != Kind::Routine) return false;
  auto s = routine.state();
  return !s || s->finished;
}

void Wait::Suspend(detail::RoutineState* state) const noexcept {
  if (state && state->world) state->world->SuspendOn(state, *this);
}

bool Routine::NestedAwaiter::await_suspend(handle_type outer) noexcept {
  detail::RoutineState* parent = outer.promise().state;
  World* world = parent ? parent->world : nullptr;
  if (!world) return false;
  RoutineHandle child = world->StartRoutine(parent->owner, std::move(inner), {}, parent);
  auto cs = child.state();
  // A child that ran to its end in its first step: the parent goes on at
  // once, unless that step stopped it (its owner destroyed or deactivated),
  // in which case it suspends and the scheduler ends it.
  if (!cs || cs->finished) return parent->stop_requested;
  parent->nested = cs;
  world->SuspendOn(parent, WaitForRoutine(child));
  return true;
}

}  // namespace hestrel
