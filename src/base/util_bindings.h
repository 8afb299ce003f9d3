#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.Util's paths, log functions, file helpers and device helpers (the
// class is opened, or re-opened next to the codecs).
void RegisterUtilBindings(script::TypeRegistry& registry);

}  // namespace hestrel
