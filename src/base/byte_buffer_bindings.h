#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.ByteBuffer for scripts.
void RegisterByteBufferBindings(script::TypeRegistry& registry);

}  // namespace hestrel
