#pragma once

#include "runtime/script/script_ref.h"
#include "runtime/toolkit/pointer_event_listener.h"

namespace hestrel {

// A listener's function over a script function: called with the transform
// and a copy of the event while the function is live. A failing function is
// logged as "PointerEventListener.<name>: <error>", so the event's other
// handlers still run. An empty function gives an empty listener.
BaseEventListener::Func ScriptListener(script::ScriptFunction fn, const char* name);

}  // namespace hestrel
