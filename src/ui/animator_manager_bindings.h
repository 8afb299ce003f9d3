#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.AnimatorManager (a constructor, the static `inst` and the players)
// and Hestrel.Elf_AnimatorEventHandle.
void RegisterAnimatorManagerBindings(script::TypeRegistry& registry);

}  // namespace hestrel
