/*
 * Registers the layout components with the script type registry under their Engine names, so
 * scripts can change part of their settings and run a layout. Setting a value does not lay
 * anything out; it counts from the group's next pass.
 */
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/layout.h"
#include "runtime/toolkit/toolkit_bindings.h"

namespace hestrel {

void RegisterLayoutBindings(script::TypeRegistry& reg) {
  // paddingLeft goes through two lambdas because `left` sits inside the `padding` struct and has
  // no member pointer on the group itself.
  reg.Class<HorizontalOrVerticalLayoutGroup>("Engine.HorizontalOrVerticalLayoutGroup")
      .Base<Behaviour>()
      .Field("spacing", &HorizontalOrVerticalLayoutGroup::spacing)
      .Field("childAlignment", &HorizontalOrVerticalLayoutGroup::childAlignment)
      .Property("paddingLeft", [](const HorizontalOrVerticalLayoutGroup& g) { return g.padding.left; },
                [](HorizontalOrVerticalLayoutGroup& g, int v) { g.padding.left = v; })
      .Method("SetLayout", &HorizontalOrVerticalLayoutGroup::SetLayout);
  reg.Class<HorizontalLayoutGroup>("Engine.HorizontalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>();
  reg.Class<VerticalLayoutGroup>("Engine.VerticalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>();
  // The script names map to the ...Value fields, since the plain names are the getters in C++. A
  // negative value withdraws the element's say.
  reg.Class<LayoutElement>("Engine.LayoutElement")
      .Base<Behaviour>()
      .Field("ignoreLayout", &LayoutElement::ignoreLayout)
      .Field("preferredWidth", &LayoutElement::preferredWidthValue)
      .Field("preferredHeight", &LayoutElement::preferredHeightValue)
      .Field("flexibleWidth", &LayoutElement::flexibleWidthValue)
      .Field("flexibleHeight", &LayoutElement::flexibleHeightValue);
}

}  // namespace hestrel
