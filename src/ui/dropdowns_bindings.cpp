/*
 * Exposes the dropdown helpers, the custom dropdown and two small graphic components to Lua.
 * Lambdas stand where a script value must be adapted first: tables become optional string arrays,
 * Color is converted to and from Color32, and an absent pointer event is replaced by a default
 * one. The remaining members are bound directly.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/transform.h"
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/lua.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/event_system.h"
#include "runtime/toolkit/vertex_helper.h"
#include "ui/dropdowns.h"
#include "ui/pagers_bindings.h"
#include "ui/script_handler.h"
#include "ui/small_graphics.h"

namespace hestrel {

namespace {

using Names = std::optional<std::vector<std::string>>;

// A script's array of strings, or none for nil.
Names NamesOf(const script::ScriptTable& t) {
  // No state means nil and gives nullopt, whereas an empty script table gives a present but empty
  // array; SetDropdown treats only two missing arrays as its "null" case.
  lua_State* L = t.state();
  if (!L) return std::nullopt;
  t.Push(L);
  try {
    Names names = script::Convert<std::vector<std::string>>::Get(L, -1);
    lua_pop(L, 1);
    return names;
  } catch (...) {
    // The conversion can throw with the table still pushed, so both paths pop it and the Lua stack
    // keeps its height.
    lua_pop(L, 1);
    throw;
  }
}

}  // namespace

void RegisterDropdownGraphicBindings(script::TypeRegistry& registry) {
  registry.Static("Hestrel.DropdownUI")
      .StaticMethod("DropdownEnabled", &DropdownUI::DropdownEnabled)
      .StaticMethod("SetDropdown",
                    [](Transform* tf, int value, const script::ScriptTable& names, const script::ScriptTable& images) {
                      DropdownUI::SetDropdown(tf, value, NamesOf(names), NamesOf(images));
                    })
      .StaticMethod("AddDropdownOnValueChange",
                    [](Transform* tf, script::ScriptFunction fn) {
                      DropdownUI::AddDropdownOnValueChange(tf, WhileLive<int>(std::move(fn)));
                    })
      .StaticMethod("SetCurrentNode", &DropdownUI::SetCurrentNode);
  registry.Class<CustomDropdown>("Hestrel.CustomDropdown")
      .Base<Dropdown>()
      .Method<&CustomDropdown::UpdateDropdownView>("UpdateDropdownView")
      .Method<&CustomDropdown::SetTempleteRect>("SetTempleteRect")
      .Method<&CustomDropdown::SetCanvasSoringOrder>("SetCanvasSoringOrder")
      .Method("SetHighlightedColor", [](CustomDropdown& d, const Color& c) { d.SetHighlightedColor(Color32(c)); })
      .Method<&CustomDropdown::Show>("Show")
      // A click, as the pointer system would deliver it; scripts may leave
      // the event out.
      .Method("OnPointerClick",
              [](CustomDropdown& d, const std::shared_ptr<PointerEventData>& e) {
                // OnPointerClick takes a reference, so a null event needs a real object; this one
                // lives only for the call.
                PointerEventData none;
                d.OnPointerClick(e ? *e : none);
              })
      .Method("OnPointerClick",
              [](CustomDropdown& d) {
                PointerEventData none;
                d.OnPointerClick(none);
              })
      .Property("textHighlightedColor", [](const CustomDropdown& d) { return Color(d.textHighlightedColor); },
                [](CustomDropdown& d, const Color& c) { d.textHighlightedColor = Color32(c); });
  // topColor goes through a conversion in both directions, while bottomColor is bound as the field
  // itself, with its own type.
  registry.Class<ui::Gradient>("Hestrel.Gradient")
      .Base<Behaviour>()
      .Property("topColor", [](const ui::Gradient& g) { return Color(g.topColor); },
                [](ui::Gradient& g, const Color& c) { g.topColor = Color32(c); })
      .Field("bottomColor", &ui::Gradient::bottomColor)
      .Method("ModifyMesh", [](ui::Gradient& g, VertexHelper& vh) { g.ModifyMesh(vh); });
  // Scripts pass just the point; the second argument is fixed to null here.
  registry.Class<IgnoreRaycast>("Hestrel.IgnoreRaycast")
      .Base<Behaviour>()
      .Method("IsRaycastLocationValid",
              [](const IgnoreRaycast& r, Vector2 p) { return r.IsRaycastLocationValid(p, nullptr); });
}

}  // namespace hestrel
