/*
 * Registers the selectable control, the event list without arguments and the button with the
 * script type registry, each control along with its base.
 */
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/selectable.h"
#include "runtime/toolkit/event_list_bindings.h"
#include "runtime/toolkit/toolkit_bindings.h"

namespace hestrel {

void RegisterSelectableBindings(script::TypeRegistry& reg) {
  reg.Class<Selectable>("Engine.Selectable")
      .Base<Behaviour>()
      .Property("interactable", &Selectable::interactable, &Selectable::set_interactable)
      .Method("IsInteractable", [](const Selectable& s) { return s.IsInteractable(); });
  // The empty argument list matches UnityEvent<>, the type of the onClick exposed below.
  BindEventList<>(reg, "Engine.UnityEvent");
  reg.Class<Button>("Engine.Button").Base<Selectable>().Property("onClick", EventListOf(&Button::onClick));
}

}  // namespace hestrel
