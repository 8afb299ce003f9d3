#pragma once

#include "runtime/core/component.h"

namespace hestrel {

// The base of a bridge component that the scene carries once: the object
// registers itself as `instance()` while it lives, and the latest one made
// wins. Destroying an older one leaves the newer one in place.
template <class T>
class SceneSingleton : public Behaviour {
 public:
  SceneSingleton(const SceneSingleton&) = delete;
  SceneSingleton& operator=(const SceneSingleton&) = delete;

  // The living object, or null when the scene has none.
  static T* instance() { return static_cast<T*>(current_); }

 protected:
  SceneSingleton() { current_ = this; }
  ~SceneSingleton() override {
    if (current_ == this) current_ = nullptr;
  }

 private:
  static inline SceneSingleton* current_ = nullptr;
};

}  // namespace hestrel
