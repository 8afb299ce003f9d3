/*
 * Exposes UiLoop to scripts as an addable component with a dispatch interval, a way to queue
 * script functions and two static properties.
 */
#include "net/script/io_bindings.h"
#include "net/script/ui_loop.h"
#include "runtime/script/component_classes.h"
#include "runtime/script/type_registry.h"

namespace hestrel::io {

void RegisterUiLoopBindings(script::TypeRegistry& registry) {
  auto ui = registry.Class<UiLoop>("IO.UiLoop")
                .Base<Behaviour>()
                .Field("DispatchInterval", &UiLoop::DispatchInterval)
                .Method("Perform",
                        [](UiLoop& loop, script::ScriptFunction action) {
                          loop.Perform([action] {
                            // The function may die between being queued and being run, so it is
                            // checked here, when the action runs, not when it is queued.
                            if (action.IsAlive()) action.Call();
                          });
                        })
                .StaticProperty("Ins", [] { return UiLoop::Ins(); })
                .StaticProperty("Active", [] { return UiLoop::Active(); });
  script::AddableComponent(ui);
}

}  // namespace hestrel::io
