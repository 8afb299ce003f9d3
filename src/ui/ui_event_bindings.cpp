/*
 * Publishes UIEvent's static helpers to scripts. Helpers with plain arguments are bound by
 * address, while the listener adders go through lambdas that turn the script function into a typed
 * std::function with WhileLive. The adder then attaches that function to the control's event.
 */
#include "ui/ui_event_bindings.h"

#include "runtime/core/transform.h"
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/rect_transform.h"
#include "ui/script_handler.h"
#include "ui/ui_event.h"

namespace hestrel {

void RegisterUIEventBindings(script::TypeRegistry& registry) {
  using U = UIEvent;
  // rectDic is not registered; scripts read the shared map one key at a time through TableKey.
  // Exceptions from BtnInteractable and GetChildTrans leave the helper and reach the binding
  // layer, whereas the adders and setters log their own.
  registry.Class<U>("Hestrel.UIEvent")
      .StaticMethod("BtnInteractable", &U::BtnInteractable)
      .StaticMethod("GetChildTrans", &U::GetChildTrans)
      .StaticMethod("TableKey", &U::TableKey)
      .StaticMethod("AddScrollRectOnValueChange",
                    [](Transform* tf, script::ScriptFunction fn) { U::AddScrollRectOnValueChange(tf, WhileLive<Vector2>(std::move(fn))); })
      .StaticMethod("AddToggleValueChange",
                    [](Transform* tf, script::ScriptFunction fn) { U::AddToggleValueChange(tf, WhileLive<bool>(std::move(fn))); })
      .StaticMethod("AddScrollBarOnValueChange",
                    [](Transform* tf, script::ScriptFunction fn) { U::AddScrollBarOnValueChange(tf, WhileLive<float>(std::move(fn))); })
      .StaticMethod("AddSliderOnValueChange",
                    [](Transform* tf, script::ScriptFunction fn) { U::AddSliderOnValueChange(tf, WhileLive<float>(std::move(fn))); })
      .StaticMethod("AddInputFieldOnValueChange",
                    [](Transform* tf, script::ScriptFunction fn) {
                      // The template argument has to match the adder's Func parameter, here a
                      // const reference, so the text is not copied into the std::function's
                      // parameter.
                      U::AddInputFieldOnValueChange(tf, WhileLive<const std::string&>(std::move(fn)));
                    })
      .StaticMethod("AddInputFieldOnEndEdit",
                    [](Transform* tf, script::ScriptFunction fn) {
                      // Same signature as the value-changed adder above, but attached to the end
                      // of editing.
                      U::AddInputFieldOnEndEdit(tf, WhileLive<const std::string&>(std::move(fn)));
                    })
      .StaticMethod("AddDropdownValueChange",
                    [](Transform* tf, script::ScriptFunction fn) { U::AddDropdownValueChange(tf, WhileLive<int>(std::move(fn))); })
      .StaticMethod("SetVerticalLayoutGroupSpacing", &U::SetVerticalLayoutGroupSpacing)
      .StaticMethod("SetHorizontalLayoutGroupSpacing", &U::SetHorizontalLayoutGroupSpacing)
      .StaticMethod("SetScrollRectVerticalNormalizedPosition", &U::SetScrollRectVerticalNormalizedPosition)
      .StaticMethod("SetScrollRectHorizontalNormalizedPosition", &U::SetScrollRectHorizontalNormalizedPosition);
}

}  // namespace hestrel
