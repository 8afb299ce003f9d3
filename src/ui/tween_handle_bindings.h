#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.TweenHandle: the factories, setters, controls and callback setters;
// no constructor.
void RegisterTweenHandleBindings(script::TypeRegistry& registry);

}  // namespace hestrel
