#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Engine.Animator (with Engine.AnimatorStateInfo) and Engine.ParticleSystem.
void RegisterMediaBindings(script::TypeRegistry& registry);

}  // namespace hestrel
