/*
 * Adapts a script function to the listener slot, checking on each event that the function is still
 * alive.
 */
#include "runtime/toolkit/pointer_event_listener_bindings.h"

#include <exception>
#include <memory>
#include <string>

#include "runtime/core/log.h"
#include "runtime/core/transform.h"
#include "runtime/script/convert.h"

namespace hestrel {

BaseEventListener::Func ScriptListener(script::ScriptFunction fn, const char* name) {
  if (!fn) return nullptr;
  // `name` is captured as a bare pointer, so the string must outlive the listener, as a literal
  // does.
  return [fn = std::move(fn), name](Transform* t, PointerEventData& data) {
    if (!fn.IsAlive()) return;
    try {
      // The script can keep this copy after the event ends, and its writes to it don't reach the
      // caller's event.
      fn.Call(t, std::make_shared<PointerEventData>(data));
    } catch (const std::exception& e) {
      Log::Error(std::string("PointerEventListener.") + name + ": " + e.what());
    }
  };
}

}  // namespace hestrel
