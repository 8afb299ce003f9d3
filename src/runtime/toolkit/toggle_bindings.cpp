/*
 * Registers toggle groups and toggles with the script type registry, mapping script names to the
 * C++ members.
 */
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/toggle.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/event_list_bindings.h"
#include "runtime/toolkit/toolkit_bindings.h"

namespace hestrel {

void RegisterToggleBindings(script::TypeRegistry& reg) {
  // SetAllTogglesOff goes through a lambda to apply its default argument, so a script's call
  // always notifies listeners.
  reg.Class<ToggleGroup>("Engine.ToggleGroup")
      .Base<Behaviour>()
      .Field("allowSwitchOff", &ToggleGroup::allowSwitchOff)
      .Method("AnyTogglesOn", &ToggleGroup::AnyTogglesOn)
      .Method("SetAllTogglesOff", [](ToggleGroup& g) { g.SetAllTogglesOff(); });
  // Registered ahead of Toggle, whose onValueChanged property exposes an event of this kind.
  BindEventList<bool>(reg, "Engine.UnityEvent_bool");
  reg.Class<Toggle>("Engine.Toggle")
      .Base<Selectable>()
      .Property("onValueChanged", EventListOf(&Toggle::onValueChanged))
      .Property("isOn", &Toggle::isOn, &Toggle::set_isOn)
      .Property("group", &Toggle::group, &Toggle::set_group)
      .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify);
}

}  // namespace hestrel
