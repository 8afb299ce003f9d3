#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.AppConst (every field read and write, Reset) and AppInfo (global:
// the identity, partly settable).
void RegisterAppConstBindings(script::TypeRegistry& registry);

}  // namespace hestrel
