#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.SoundManager and the audio source it hands out (Engine.AudioSource).
void RegisterSoundManagerBindings(script::TypeRegistry& registry);

}  // namespace hestrel
