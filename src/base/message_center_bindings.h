#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// MessageCenter, MessageFunc and CSFunction for scripts (global classes).
void RegisterMessageCenterBindings(script::TypeRegistry& registry);
// Post and Call take any number of values, so they have entry functions of
// their own: call once the registry is bound to the state.
void InstallMessageCenterEntries(script::ScriptState& state, const script::TypeRegistry& registry);

}  // namespace hestrel
