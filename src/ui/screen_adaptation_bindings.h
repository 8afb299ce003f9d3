#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.SortLayerReset, Hestrel.ScreenScaleFactor, Hestrel.UIDepth and
// Hestrel.Elf_UIParticleScale.
void RegisterScreenAdaptationBindings(script::TypeRegistry& registry);

}  // namespace hestrel
