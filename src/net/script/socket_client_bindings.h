#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// SocketClient and EditorSocketClose for scripts. A client posted in a
// "Socket" message reaches its handler as the same object.
void RegisterSocketClientBindings(script::TypeRegistry& registry);

}  // namespace hestrel
