/*
 * Exposes the text entry field to scripts, with its two string events, its text and limit, and
 * control of its focus.
 */
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/input_field.h"
#include "runtime/toolkit/event_list_bindings.h"
#include "runtime/toolkit/toolkit_bindings.h"

namespace hestrel {

void RegisterInputFieldBindings(script::TypeRegistry& reg) {
  BindEventList<const std::string&>(reg, "Engine.UnityEvent_string");
  // Text set by a script is cut to the limit but skips the validator, which only AppendText
  // consults. Focus has no setter and changes through the two methods, the second of which raises
  // onEndEdit.
  reg.Class<InputField>("Engine.InputField")
      .Base<Selectable>()
      .Property("onValueChanged", EventListOf(&InputField::onValueChanged))
      .Property("onEndEdit", EventListOf(&InputField::onEndEdit))
      .Property("text", [](const InputField& f) { return f.text(); },
                [](InputField& f, const std::string& t) { f.set_text(t); })
      .Property("characterLimit", &InputField::characterLimit, &InputField::set_characterLimit)
      .Property("isFocused", &InputField::isFocused)
      .Method("ActivateInputField", &InputField::ActivateInputField)
      .Method("DeactivateInputField", &InputField::DeactivateInputField);
}

}  // namespace hestrel
