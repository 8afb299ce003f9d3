#pragma once

#include "runtime/core/game_object.h"

namespace hestrel::pools {

// Every activation the pools make goes through these two, so a module copy
// has one place to change what "active" means for its instances.
struct PondrelUtils {
  static void SetActive(GameObject* obj, bool state) {
    if (obj) obj->SetActive(state);
  }
  static bool activeInHierarchy(const GameObject* obj) { return obj && obj->activeInHierarchy(); }
};

}  // namespace hestrel::pools
