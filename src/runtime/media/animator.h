#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/core/component.h"

namespace hestrel {

// Plays an object's animation state machine. Headless it keeps its speed and
// the triggers set on it, and plays nothing.
class Animator : public Behaviour {
 public:
  std::string TypeName() const override { return "Animator"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  void SetTrigger(std::string_view name) { ++triggers_[std::string(name)]; }
  void ResetTrigger(std::string_view name) { triggers_.erase(std::string(name)); }
  // How often the trigger was set since it was last reset.
  int TriggerCount(std::string_view name) const {
    auto it = triggers_.find(std::string(name));
    return it == triggers_.end() ? 0 : it->second;
  }

  float speed = 1;

 private:
  std::map<std::string, int, std::less<>> triggers_;
};

}  // namespace hestrel
