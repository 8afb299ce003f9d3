/*
 * Exposes Dropdown to scripts as Engine.Dropdown, mostly by binding its methods directly. Small
 * lambdas cover the options, which scripts see as a count and texts rather than as structs.
 */
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/dropdown.h"
#include "runtime/toolkit/event_list_bindings.h"
#include "runtime/toolkit/toolkit_bindings.h"

namespace hestrel {

void RegisterDropdownBindings(script::TypeRegistry& reg) {
  // The onValueChanged property below hands out objects of this class.
  BindEventList<int>(reg, "Engine.UnityEvent_int");
  reg.Class<Dropdown>("Engine.Dropdown")
      .Base<Selectable>()
      .Property("onValueChanged", EventListOf(&Dropdown::onValueChanged))
      .Property("value", &Dropdown::value, &Dropdown::set_value)
      .Property("optionCount", [](const Dropdown& d) { return static_cast<int>(d.options().size()); })
      .Method("ClearOptions", &Dropdown::ClearOptions)
      .Method("AddOption", [](Dropdown& d, const std::string& text) { d.AddOptions(std::vector<std::string>{text}); })
      .Method("OptionText", [](const Dropdown& d, int i) {
        // Indexes are zero-based; one outside the list gives an empty string instead of an error.
        return i >= 0 && i < static_cast<int>(d.options().size()) ? d.options()[i].text : std::string();
      })
      .Method("RefreshShownValue", &Dropdown::RefreshShownValue)
      .Method("Show", &Dropdown::Show)
      .Method("Hide", &Dropdown::Hide);
}

}  // namespace hestrel
