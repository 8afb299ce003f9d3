#pragma once

#include <memory>
#include <string>

#include "runtime/core/component.h"

namespace hestrel {

// Plays an object's animation state machine. Headless it keeps its speed and
// plays nothing.
class Animator : public Behaviour {
 public:
  std::string TypeName() const override { return "Animator"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  float speed = 1;
};

}  // namespace hestrel
