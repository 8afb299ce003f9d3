#pragma once

// What the world's own source files share: world.cpp (objects and frames),
// world_routines.cpp (routines and delayed calls) and world_scenes.cpp.
// Nothing outside them includes it.

#include <fmt/format.h>

#include <exception>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/report.h"

namespace hestrel {

class GameObject;

namespace detail {

// Float sums of frame times miss round figures by a hair; a wait for 1 s over
// ten frames of 0.1 s must end on the tenth.
inline constexpr double kTimeSlack = 1e-6;

// Runs one callback of `b`; an exception it throws is reported as
// "Type.what" and swallowed.
template <class Fn>
void CallBehaviour(Behaviour* b, const char* what, Fn&& fn) {
  try {
    fn();
  } catch (...) {
    ReportException(fmt::format("{}.{}", b->TypeName(), what), std::current_exception());
  }
}

// `go` and everything below it, parents before their children.
void CollectTree(GameObject* go, std::vector<GameObject*>& out);

}  // namespace detail
}  // namespace hestrel
