/*
 * Registers the float event list, the slider and the scroll bar with the script type registry.
 * Properties are bound to the C++ setters, so a script assignment is clamped and rounded by the
 * same rules as one from C++, and raises onValueChanged when the value changes.
 */
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/slider.h"
#include "runtime/toolkit/event_list_bindings.h"
#include "runtime/toolkit/toolkit_bindings.h"

namespace hestrel {

void RegisterSliderBindings(script::TypeRegistry& reg) {
  // The float argument matches UnityEvent<float>, the type of onValueChanged on both controls
  // below.
  BindEventList<float>(reg, "Engine.UnityEvent_float");
  reg.Class<Slider>("Engine.Slider")
      .Base<Selectable>()
      .Property("onValueChanged", EventListOf(&Slider::onValueChanged))
      .Property("value", &Slider::value, &Slider::set_value)
      .Property("minValue", &Slider::minValue, &Slider::set_minValue)
      .Property("maxValue", &Slider::maxValue, &Slider::set_maxValue)
      .Property("wholeNumbers", &Slider::wholeNumbers, &Slider::set_wholeNumbers)
      .Property("normalizedValue", &Slider::normalizedValue, &Slider::set_normalizedValue)
      .Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify);
  reg.Class<Scrollbar>("Engine.Scrollbar")
      .Base<Selectable>()
      .Property("onValueChanged", EventListOf(&Scrollbar::onValueChanged))
      .Property("value", &Scrollbar::value, &Scrollbar::set_value)
      .Property("size", &Scrollbar::size, &Scrollbar::set_size)
      .Property("numberOfSteps", &Scrollbar::numberOfSteps, &Scrollbar::set_numberOfSteps);
}

}  // namespace hestrel
